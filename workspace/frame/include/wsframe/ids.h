// Command, bar, control and string ids of the program's resources.
#pragma once

namespace ws {

namespace cmd {
// Project
inline constexpr unsigned kProjectNew = 32780, kProjectOpen = 32781, kProjectClose = 32782,
                          kProjectSettings = 32783, kProjectMake = 32791, kProjectBuild = 32790,
                          kProjectCleanUp = 32792, kProjectListRunFile = 32793, kProjectExplore = 32798,
                          kProjectBackup = 32796, kProjectRestore = 34000, kProjectPrint = 32797,
                          kProjectSendMail = 34031, kRecentFirst = 57616, kRecentLast = 57631,
                          kAppExit = 57665;
// Edit
inline constexpr unsigned kUndo = 57643, kRedo = 57644, kCut = 57635, kCopy = 57634, kPaste = 57637,
                          kDelete = 57632, kFind = 57636, kGlobalFind = 34029, kFindNext = 57640,
                          kReplace = 57641, kSelectAll = 57642, kClear = 57633;
// View
inline constexpr unsigned kViewProjectWindow = 32840, kViewAllocList = 32786, kViewStrings = 34013,
                          kViewControllerSettings = 32784, kViewDrivers = 32788, kViewIoConfig = 32787,
                          kViewProjectDoc = 32785, kViewToolbar = 59392, kViewStatusBar = 59393,
                          kViewShortcuts = 32843, kViewCatalog = 40001, kViewMessageWindow = 59647,
                          kViewProjectBar = 59646, kViewProperties = 32842, kMessageWindowCmd = 32841;
// Insert
inline constexpr unsigned kNewProgram = 32820, kNewCmp = 32822, kNewCfm = 32821, kModuleCall = 32825,
                          kInsertOperand = 32826, kInsertDriver = 32823, kInsertIoModule = 32824;
inline constexpr unsigned kStlFirst = 32916, kStlLast = 32950;
// Program
inline constexpr unsigned kProgramNew = 57600, kProgramOpen = 57601, kSave = 57603, kSaveAs = 57604,
                          kSaveAll = 32800, kProgramImport = 32801, kProgramExport = 34007,
                          kProgramDelete = 32802, kSelectForDownload = 32805, kPrint = 57607,
                          kPrintDirect = 57608, kSendMail = 57612, kCompile = 32803, kRefresh = 42011;
// Online
inline constexpr unsigned kLogin = 32850, kOnlineRefresh = 32870, kLogout = 34046, kControlPanel = 32854,
                          kTerminal = 32853, kOnlineDisplay = 32851, kFileTransfer = 32852,
                          kOnlineIoConfig = 34045, kWebBrowser = 34025, kDownload = 32794, kUpdate = 34001,
                          kUpload = 32795, kEditor = 32864, kOnline = 32865, kBreakpoints = 34034,
                          kSigned = 32861, kUnsigned = 32862, kHex = 32863, kGoto = 32868,
                          kUpdateSpeed = 32860;
// Extras, window, help
inline constexpr unsigned kPreferences = 32771, kLibrary = 32772, kConfigureTools = 32773,
                          kToolFirst = 33037, kToolLast = 33061;
inline constexpr unsigned kWindowClose = 57602, kCascade = 57650, kTileHorz = 57651, kTileVert = 57652,
                          kArrange = 57649;
inline constexpr unsigned kHelpTopics = 57667, kTipOfDay = 32774, kInternet1 = 34051, kInternet2 = 34052,
                          kInternet3 = 34053, kAbout = 57664, kWizard = 34084, kContextHelp = 57669,
                          kHelp = 57670;
// Message window and project tree
inline constexpr unsigned kGoToError = 34008, kNextError = 34009;
inline constexpr unsigned kTreeOpen = 32810;
// The strings editor.
inline constexpr unsigned kStringsEdit = 32810, kStringsNew = 32811;
// The list of open Online Display windows on the tool bar button's drop-down.
inline constexpr unsigned kOnlineDisplayFirst = 34064, kOnlineDisplayLast = 34083;
// The LDR Shortcuts buttons that open a popup of the Insert menu.
inline constexpr unsigned kLdrCompareBox = 46563, kLdrMultiBit = 46571;
inline constexpr unsigned kZoom = 46570;
// Insert > LDR Element > Return: the editor's return coil (46570) under an id of its own, since
// the zoom box has that one.
inline constexpr unsigned kLdrReturn = 46572;
// The help of the selected box: its module opened in its editor.
inline constexpr unsigned kLdrElementHelp = 46647;
}  // namespace cmd

namespace bar {
inline constexpr unsigned kToolbar = 59392, kStatus = 59393, kCatalog = 59412, kMessageWindow = 59647,
                          kProjectWindow = 59646, kStlShortcuts = 59400, kLdrShortcuts = 59410;
inline constexpr int kMessageEdit = 4711, kProjectTreeCtrl = 1027, kTabBar = 42;
inline constexpr unsigned kPaneLine = 59144, kPaneIns = 59140;
// The frame's dock bars, as a docked bar's record names them.
inline constexpr unsigned kDockTop = 59419, kDockLeft = 59420, kDockRight = 59421, kDockBottom = 59422;
}  // namespace bar

// String resources.
namespace str {
inline constexpr unsigned kAppTitle = 128, kTplProject = 129, kTplAlloc = 130, kTplStl = 131, kTplLdr = 132,
                          kTplIoCfg = 134, kTplDrivers = 135, kTplOnlineDisplay = 136, kTplTerminal = 137,
                          kTplControlPanel = 138, kTplFileTransfer = 139, kTplStrings = 140, kTplQjv = 141,
                          kTplBrowser = 142, kTplDummy = 143, kTplZwq = 144, kProjectWindow = 151;
inline constexpr unsigned kCatalog = 3011, kNoComment = 5002, kToolbar = 5006, kDocModified = 5007,
                          kNoStringDriver = 5707, kGreeting = 5999, kLocale = 6000, kLanguageName = 6001,
                          kLanguageWord = 6002, kLanguageLetter = 6003, kLanguageId = 6004, kStlMarker = 6005;
inline constexpr unsigned kNoValidProjectPath = 8507, kEnterProjectPath = 8508, kTreeSettings = 8610,
                          kTreeDoc = 8611, kTreePrograms = 8612, kTreeCmps = 8613, kTreeCfms = 8614,
                          kTreeControllerSettings = 8615, kOpenProject = 8627, kNewProject = 8652,
                          kZipFilter = 8653, kZipExtension = 8654, kRestoreProject = 8655,
                          kDeleteQuestion = 8701, kModuleColumnName = 8702, kModuleColumnComment = 8703,
                          kOpenProgram = 8713, kDeleteProgram = 8714,
                          kSaveProgramAs = 8716, kExportModule = 8730, kUnknownInstruction = 8900, kOnlineTitle = 8901,
                          kInvalidFileFormat = 8903, kLineOf = 8904, kStlShortcuts = 8906,
                          kLdrShortcuts = 8950, kInternetLink1 = 34051, kInternetLink2 = 34052, kInternetLink3 = 34053,
                          kAppName = 57344, kIdleMessage = 57345, kFailedToOpenDocument = 61697, kFailedToSaveDocument = 61698,
                          kSaveChanges = 61699, kFailedToLaunchHelp = 61703, kUntitled = 61440;
// The preferences' question when a change acts only from the next start.
inline constexpr unsigned kSettingsAtNextStart = 8502;
// The filters of the project and program lists.
inline constexpr unsigned kFilterAll = 8740, kFilterAllLanguages = 8741, kFilterAllTypes = 8742;
// The failures of opening the project documentation, in the order of plat::ShellError.
inline constexpr unsigned kDocFileNotFound = 9000, kDocNoAssociation = 9001, kDocOutOfMemory = 9002,
                          kDocPathNotFound = 9003, kDocSharingViolation = 9004, kDocAccessDenied = 9005,
                          kDocAssociationIncomplete = 9006, kDocLibraryNotFound = 9007, kDocBadProgram = 9008;
// The project dialogs.
inline constexpr unsigned kEnterProjectName = 8600, kColumnName = 8602, kColumnComment = 8603, kColumnType = 8604,
                          kProjectExists = 8605, kRenameProject = 8606, kProjectNotFound = 8607,
                          kDeleteProject = 8608, kCopyProject = 8650, kCopyOf = 8651, kProjectNameSpaces = 8659,
                          kProjectReplace = 8662;
}  // namespace str

}  // namespace ws
