// The configuration document's commands that run dialogs: Default Settings, Refresh, the save of
// the actual configuration and the nominal/actual comparison.
#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plat/messages.h"
#include "remoteio/document.h"
#include "remoteio/upload.h"

namespace rio {
class CQJVLink;
class DownloadSequence;
}

namespace rioui {

// Called with every dialog of these commands before it runs (tests answer them there).
void SetDialogHook(std::function<void(QDialog&)> hook);

// Runs a dialog of these commands through the hook; its result.
int RunDialog(QDialog& dlg);

// The upload in its progress window, closing itself; nothing unless it ended with OK. The
// parameter and error numbers are those of the texts read (bits 14 and 15).
std::optional<rio::UploadResult> RunUpload(QWidget* parent, rio::CQJVLink& link, std::uint32_t flags, int slot,
                                          int paramNumber = 0, int errorNumber = 0);

// The download in its progress window, closing itself; fill selects what it writes. True when
// it ended with OK.
bool RunDownload(QWidget* parent, rio::CQJVLink& link, const std::function<void(rio::DownloadSequence&)>& fill);

// Default Settings...: true when the configuration was reset.
bool DefaultSettings(QWidget* parent, rio::CQJVKonfDoc& doc);
// Refresh (online): the learned texts go, the whole terminal is read into the document.
bool Refresh(QWidget* parent, rio::CQJVLink& link, rio::CQJVKonfDoc& doc);
// Save while online: asks, reads the actual configuration, saves it as nominal to path, then
// refreshes. False when not asked to or the read or the save failed. The save is the window's own
// when it gives one (it asks first about a file it did not read whole).
bool SaveActualAsNominal(QWidget* parent, rio::CQJVLink& link, rio::CQJVKonfDoc& doc, const std::string& path,
                         const std::function<bool()>& save = {});
// Actual-Nominal-Comparison (offline): connects, logs in, reads the terminal and shows the
// comparison; the link is closed afterwards. True when Apply changed the document.
bool Compare(QWidget* parent, rio::CQJVLink& link, plat::HWND mainWindow, const std::string& connection,
             rio::CQJVKonfDoc& doc);

}  // namespace rioui
