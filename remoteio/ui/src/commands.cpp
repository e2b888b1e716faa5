/*
 * Runs modal transfers over the link and feeds their results into the configuration document.
 * RunUpload and RunDownload build a progress dialog whose factory makes the sequence; the dialog
 * owns it, so the plain pointer kept here is good only until the dialog leaves scope. Refresh,
 * SaveActualAsNominal and Compare build on RunUpload and leave the document alone when it brings
 * no result. The dialogs go through RunDialog, which shows them to the installed hook before exec.
 */
#include "remoteioui/commands.h"

#include "plat/resources.h"
#include "remoteio/catalog.h"
#include "remoteio/commands.h"
#include "remoteio/download.h"
#include "remoteio/link.h"
#include "remoteioui/dialogs.h"

namespace rioui {
namespace {

// Being local to the function, the hook is built on first use, whatever the order in which other
// static objects start.
std::function<void(QDialog&)>& Hook() {
  static std::function<void(QDialog&)> hook;
  return hook;
}

}  // namespace

int RunDialog(QDialog& dlg) {
  if (Hook()) Hook()(dlg);
  return dlg.exec();
}

void SetDialogHook(std::function<void(QDialog&)> hook) { Hook() = std::move(hook); }

std::optional<rio::UploadResult> RunUpload(QWidget* parent, rio::CQJVLink& link, std::uint32_t flags, int slot,
                                          int paramNumber, int errorNumber) {
  rio::UploadSequence* seq = nullptr;
  CQJVProgressDlg dlg(rio::ProgressModel::Kind::Upload, true, link,
                      [&](rio::CommandPort& port, rio::StepOutput& out) {
                        auto up = std::make_unique<rio::UploadSequence>(port, out);
                        up->flags = flags;
                        up->slot = slot;
                        up->paramNumber = paramNumber;
                        up->errorNumber = errorNumber;
                        seq = up.get();
                        return up;
                      },
                      parent);
  // Result 1 alone is not enough, the sequence must also be done. The result is moved out while
  // the dialog still owns the sequence.
  if (RunDialog(dlg) != 1 || !seq->Done()) return std::nullopt;
  return std::move(seq->result);
}

bool RunDownload(QWidget* parent, rio::CQJVLink& link, const std::function<void(rio::DownloadSequence&)>& fill) {
  rio::DownloadSequence* seq = nullptr;
  CQJVProgressDlg dlg(rio::ProgressModel::Kind::Download, true, link,
                      [&](rio::CommandPort& port, rio::StepOutput& out) {
                        auto down = std::make_unique<rio::DownloadSequence>(port, out);
                        // The dialog's constructor calls this factory, so the sequence is filled
                        // before showing the dialog starts it.
                        fill(*down);
                        seq = down.get();
                        return down;
                      },
                      parent);
  return RunDialog(dlg) == 1 && seq->Done();
}

bool DefaultSettings(QWidget* parent, rio::CQJVKonfDoc& doc) {
  CDefaultSettingsDlg dlg(parent);
  if (RunDialog(dlg) != QDialog::Accepted) return false;
  doc.DefaultSettings(dlg.Choice());
  return true;
}

bool Refresh(QWidget* parent, rio::CQJVLink& link, rio::CQJVKonfDoc& doc) {
  // The texts go before the upload, so they stay deleted even when it fails and false is returned.
  rio::DeleteLearnedTexts();
  auto r = RunUpload(parent, link, rio::kRefreshFlags, 48);
  if (!r) return false;
  rio::TakeRefresh(doc, *r);
  return true;
}

bool SaveActualAsNominal(QWidget* parent, rio::CQJVLink& link, rio::CQJVKonfDoc& doc, const std::string& path,
                         const std::function<bool()>& save) {
  if (plat::MessageBox("Do you want to save the actual configuration as nominal configuration?", "ZVK",
                       plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
    return false;
  auto r = RunUpload(parent, link, rio::kActualFlags, 48);
  if (!r) return false;
  rio::TakeActualAsNominal(doc, *r);
  // The document already holds the actual configuration here; a given save callback takes the
  // place of doc.Save(path).
  const bool saved = save ? save() : doc.Save(path);
  Refresh(parent, link, doc);
  return saved;
}

bool Compare(QWidget* parent, rio::CQJVLink& link, plat::HWND mainWindow, const std::string& connection,
             rio::CQJVKonfDoc& doc) {
  // Connect reports success as 0 but StartLogin as 1. Either failure disconnects.
  if (link.Connect(mainWindow, connection) != 0 || link.StartLogin(mainWindow, 0, 5) != 1) {
    link.Disconnect();
    return false;
  }
  bool changed = false;
  if (auto r = RunUpload(parent, link, rio::kActualFlags, 48)) {
    rio::ActualConfiguration actual = rio::TakeActual(*r);
    CQJVCompareDlg dlg(doc, actual, parent);
    // A parameter the catalogue does not name is asked of the terminal.
    dlg.askParamText = [&](int param) {
      // Parented to the open comparison; an unfinished upload gives an empty text.
      auto texts = RunUpload(&dlg, link, 1u << 14, -1, param);
      return texts ? texts->paramText : std::string();
    };
    changed = RunDialog(dlg) == 1 && doc.IsModified();
  }
  link.Disconnect();
  return changed;
}

}  // namespace rioui
