// The workspace's German texts: registered with the English ones, and the table of the German
// language pack.
#include <map>
#include <string>

#include "core/project.h"
#include "wsframe/ids.h"
#include "wsframe/ws_strings.h"

namespace ws {

// The table is deliberately partial next to the English one: ids such as kTplStl, kTplTerminal and
// kZipFilter have no entry here, and Str uses the English text for them if the lookup comes back
// empty. A translation must keep what code reads out of the text. Template texts keep their
// newline-separated fields in the same order, with the extension and document type unchanged, and
// messages keep the same placeholders as in English. The three module name formats take number,
// then version: 7 and 2 give "BAP", the 7 padded to two places, and "(V2)".
const std::map<unsigned, std::string>& GermanStrings() {
  static const std::map<unsigned, std::string> t = {
      {str::kTplProject, "ZVK-Projekt\nZVK\nZVK-Projekt\nZVK-Projektdateien (*.zq4)\n.zq4\nZQ4.Document\nZVK-Projekt"},
      {str::kTplAlloc,
       "Zuordnungsliste\nBEL\nZuordnungsliste\nZVK-Zuordnungslisten (*.bel)\n.bel\nBEL.Document\nZVK-Zuordnungsliste"},
      {str::kTplStrings, "Zeichenketten\n\n\nZeichenketten (*.txt)\n.txt\n\n"},
      {str::kTplIoCfg, "E/A-Konfiguration"},
      {str::kTplDrivers, "Treiberkonfiguration"},
      {str::kProjectWindow, "Projektfenster"},
      {str::kCatalog, "Katalog"},
      {str::kNoComment, "Kein Kommentar"},
      {str::kToolbar, "ZVK Symbolleiste"},
      {str::kDocModified, "Das Dokument wurde geändert.\nWollen Sie wirklich alle Änderungen verwerfen?"},
      {str::kNoStringDriver,
       "Für den Steuerungstyp dieses Projekts ist leider kein String-Treiber eingerichtet."},
      {str::kGreeting, "ZVK bereit.\r\n"},
      {str::kLocale, "DEU"},
      {str::kLanguageName, "Deutsch"},
      {str::kLanguageWord, "D"},
      {str::kLanguageLetter, "D"},
      {str::kLanguageId, "0x0407"},
      {str::kStlMarker, "STL-D"},
      {str::kNoValidProjectPath, "Kein (gültiger) Projektpfad"},
      {str::kEnterProjectPath, "Bitte geben Sie einen Projektpfad ein."},
      {str::kTreeSettings, "Projekteinstellungen"},
      {str::kTreeDoc, "Projektdokumentation"},
      {str::kTreePrograms, "Programme"},
      {str::kTreeCmps, "BAPs"},
      {str::kTreeCfms, "BAFs"},
      {str::kTreeControllerSettings, "Steuerungseinstellungen"},
      {str::kFilterAll, "(alle)"},
      {str::kFilterAllLanguages, "(alle Sprachen)"},
      {str::kFilterAllTypes, "(alle Typen)"},
      {str::kOpenProject, "Projekt öffnen"},
      {str::kNewProject, "Neues Projekt"},
      {str::kEnterProjectName, "Bitte geben Sie einen Projektnamen ein."},
      {str::kColumnName, "Name"},
      {str::kColumnComment, "Kommentar"},
      {str::kColumnType, "Typ"},
      {str::kProjectExists, "Ein Projekt mit diesem Namen existiert bereits."},
      {str::kRenameProject, "Projekt umbenennen"},
      {str::kProjectNotFound, "Das Projekt wurde im aktuellen Projektverzeichnis nicht gefunden."},
      {str::kDeleteProject, "'%s'\n\nWollen Sie dieses Projekt wirklich löschen?"},
      {str::kCopyProject, "Projekt kopieren"},
      {str::kCopyOf, "Kopie von %s"},
      {str::kProjectNameSpaces, "Der Projektname darf keine Leerzeichen enthalten."},
      {str::kProjectReplace, "Ein Projekt mit diesem Namen existiert bereits.\nVorhandenes Projekt ersetzen?"},
      {str::kDeleteQuestion, "'%s'\nWollen Sie das Programm wirklich löschen?"},
      {str::kOpenProgram, "Programm öffnen"},
      {str::kDeleteProgram, "Programm löschen"},
      {str::kSaveProgramAs, "Programm speichern unter"},
      {str::kExportModule, "Modul exportieren"},
      {str::kUnknownInstruction, "'%s'\n\nUnbekannte Anweisung"},
      {str::kInvalidFileFormat, "Ungültiges Dateiformat (Zeile %d)."},
      {str::kStlShortcuts, "AWL-Kurzbefehle"},
      {str::kLdrShortcuts, "KOP-Kurzbefehle"},
      {str::kFailedToOpenDocument, "Das Dokument konnte nicht geöffnet werden."},
      {str::kFailedToSaveDocument, "Das Dokument konnte nicht gespeichert werden."},
      {str::kSaveChanges, "Änderungen an %1 speichern?"},
      {str::kUntitled, "Unbenannt"},
      {str::kModuleColumnName, "Name"},
      {str::kModuleColumnComment, "Kommentar"},
      {core::kStrProgramName, "Programm %2d (V%d)"},
      {core::kStrCmpName, "BAP %2d (V%d)"},
      {core::kStrCfmName, "BAF %2d (V%d)"},
      {str::kSettingsAtNextStart,
       "Die geänderten Einstellungen werden beim nächsten Start der Anwendung wirksam.\n\n"
       "Wollen Sie die Anwendung jetzt beenden?"},
      {str::kFailedToLaunchHelp, "Die Hilfe konnte nicht gestartet werden."},
  };
  // Callers get a reference to the one table, built on first use, and it must stay unchanged
  // afterwards. The language pack relies on this: ZvkResourceStrings stores the c_str() pointer of
  // each text rather than a copy, so a temporary map, or one edited later, would leave those
  // pointers dangling. It also means that an entry added above reaches both users, the
  // registration in RegisterWorkspaceStrings and the pack's exported table, without a second list
  // to maintain. As a map, it yields its entries in ascending id order, whatever their order in
  // the source.
  return t;
}

}  // namespace ws
