/*
 * Shows the list of external tools and the properties of a single tool, both as thin windows over
 * models that hold the data and the rules. Controls carry numeric ids and are found again through
 * them, so an id must be set before the first lookup. In the properties dialog edits go into the
 * model as they are made. In the list dialog an action changes the model and the list is then
 * rebuilt from it. Signals are blocked while a control is refilled, so that showing a value does
 * not write it back.
 */
#include "tools_dialog.h"
#include "tree_images.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/tools.h"
#include "dialog_parts.h"
#include "platui/icons.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace ws {

// The model is held by reference and the text fields keep pointers into it, so it must outlive the
// dialog. Initial texts and check marks are set before the signals are connected, so opening the
// dialog does not write to the model.
CExternalToolDlg::CExternalToolDlg(ExternalToolModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("421");
  setWindowTitle("External Tool");
  auto* grid = new QGridLayout(this);
  struct Field {
    const char* label;
    int id;
    std::string* value;
  } fields[] = {{"Title:", 1132, &model_.title}, {"Program:", 1131, &model_.program},
                {"Parameters:", 1130, &model_.parameters}};
  int r = 0;
  for (const Field& f : fields) {
    grid->addWidget(new QLabel(f.label, this), r, 0);
    // The program is a file system path, started as it is named; the other two are texts.
    const bool path = f.id == 1131;
    auto* e = new QLineEdit(path ? platui::PathToQString(*f.value) : Q(*f.value), this);
    platui::SetControlId(e, f.id);
    // Copies the pointer out of the loop entry, because the fields array is gone once the
    // constructor returns, while the lambda runs later.
    std::string* value = f.value;
    connect(e, &QLineEdit::textChanged, this, [value, path](const QString& t) {
      *value = path ? platui::QStringToPath(t) : platui::QStringToAnsi(t);
    });
    grid->addWidget(e, r++, 1);
  }
  auto* browse = new QPushButton("...", this);
  platui::SetControlId(browse, 1089);
  // Row 1 is the Program row, so the button stands beside the field it fills.
  grid->addWidget(browse, 1, 2);
  auto* options = new QGroupBox("Options:", this);
  auto* ov = new QVBoxLayout(options);
  auto* wait = new QCheckBox("Wait for Completion", options);
  auto* release = new QCheckBox("Release COM Ports", options);
  auto* reload = new QCheckBox("Reload Project", options);
  platui::SetControlId(wait, 1118);
  platui::SetControlId(release, 1135);
  platui::SetControlId(reload, 2001);
  for (QCheckBox* c : {wait, release, reload}) ov->addWidget(c);
  grid->addWidget(options, r++, 0, 1, 3);
  auto* lang = new QCheckBox("Visible for current language only", this);
  platui::SetControlId(lang, 1000);
  grid->addWidget(lang, r++, 0, 1, 3);
  wait->setChecked(model_.wait);
  release->setChecked(model_.releasePorts);
  reload->setChecked(model_.reload);
  lang->setChecked(model_.languageOnly);
  // Setting the wait flag through the model can affect the reload option, so that box is refreshed
  // right afterwards.
  connect(wait, &QCheckBox::clicked, this, [this](bool on) {
    model_.SetWait(on);
    ShowReload();
  });
  connect(release, &QCheckBox::toggled, this, [this](bool on) { model_.releasePorts = on; });
  connect(reload, &QCheckBox::toggled, this, [this](bool on) { model_.reload = on; });
  connect(lang, &QCheckBox::toggled, this, [this](bool on) { model_.languageOnly = on; });
  connect(browse, &QPushButton::clicked, this, [this] {
    platui::FileDialogRequest req;
    req.filter = "Executables(*.exe;*.com;*.bat;*.dll)|*.exe;*.com;*.bat;*.dll|";
    req.flags = platui::kFdFileMustExist | platui::kFdPathMustExist | platui::kFdHideReadOnly | platui::kFdNoChangeDir;
    // Macros are expanded in a copy for the starting path; the model keeps the text with its
    // macros.
    std::string initial = model_.program;
    core::ExpandMacros(initial, true);
    req.initial = initial;
    req.owner = this;
    std::string chosen;
    if (!platui::RunFileDialog(req, chosen)) return;
    // Setting the text fires textChanged, and that handler stores the program in the model; no
    // separate assignment is needed.
    platui::Control<QLineEdit>(this, 1131)->setText(platui::PathToQString(core::ProgramSettings().MakeRelativePath(chosen)));
  });
  grid->addWidget(OkCancel(this), r, 0, 1, 3);
  ShowReload();
}

// Brings the Reload box in line with the model. The blocker keeps setChecked from firing toggled,
// which would write to the model again.
void CExternalToolDlg::ShowReload() {
  auto* reload = platui::Control<QCheckBox>(this, 2001);
  QSignalBlocker block(reload);
  reload->setEnabled(model_.ReloadEnabled());
  reload->setChecked(model_.reload);
}

// If the model refuses the entry, the dialog stays open with the focus in the title field, and the
// Reload box is refreshed to match the model.
void CExternalToolDlg::accept() {
  if (!model_.Accept()) {
    platui::Control<QLineEdit>(this, 1132)->setFocus();
    ShowReload();
    return;
  }
  QDialog::accept();
}

CToolsDlg::CToolsDlg(ToolsModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("420");
  setWindowTitle("Tools");
  auto* grid = new QGridLayout(this);
  list_ = new QListWidget(this);
  platui::SetControlId(list_, 1055);
  // The list spans rows 0 to 7 beside the seven buttons in rows 0 to 6; Close takes row 8.
  grid->addWidget(list_, 0, 0, 8, 1);
  struct Button {
    const char* text;
    int id;
    const char* icon;
  } buttons[] = {{"Add...", 1125, "list-add"},
                 {"Execute", 1002, "system-run"},
                 {"Remove", 1127, "list-remove"},
                 {"Properties", 1128, "document-properties"},
                 {"Up", 1133, "go-up"},
                 {"Down", 1134, "go-down"},
                 {"Install...", 1089, nullptr}};
  int r = 0;
  for (const Button& b : buttons) {
    auto* p = new QPushButton(b.text, this);
    platui::SetControlId(p, b.id);
    p->setToolTip(b.text);
    // The six buttons show their pictures only; Install keeps a short caption.
    if (b.icon) {
      platui::SetIcon(p, b.icon);
      p->setIconSize(QSize(16, 16));
      p->setText(QString());
    } else {
      p->setText(QStringLiteral("..."));
    }
    grid->addWidget(p, r++, 1);
  }
  list_->setIconSize(QSize(16, 16));
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  platui::SetControlId(close->button(QDialogButtonBox::Close), 2);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(close, 8, 0, 1, 2);

  auto button = [this](int id) { return platui::Control<QPushButton>(this, id); };
  // The handlers below capture this by copy, since the local variable ends with the constructor.
  // It returns the focus to the list, which the clicked button may have taken.
  auto refresh = [this] {
    ShowList();
    list_->setFocus();
  };
  connect(button(1125), &QPushButton::clicked, this, [this, refresh] {
    model_.Add();
    refresh();
  });
  connect(button(1127), &QPushButton::clicked, this, [this, refresh] {
    model_.Remove();
    refresh();
  });
  connect(button(1128), &QPushButton::clicked, this, [this, refresh] {
    model_.Properties();
    refresh();
  });
  connect(button(1133), &QPushButton::clicked, this, [this, refresh] {
    model_.Up();
    refresh();
  });
  connect(button(1134), &QPushButton::clicked, this, [this, refresh] {
    model_.Down();
    refresh();
  });
  connect(button(1002), &QPushButton::clicked, this, [this] {
    // The dialog closes only if the model hands over a tool to run; the result stays in executed_
    // after closing.
    executed_ = model_.TakeForExecute();
    if (executed_) accept();
  });
  connect(button(1089), &QPushButton::clicked, this, [this, refresh] {
    platui::FileDialogRequest req;
    req.filter = "ZVK Driver Scripts (*.dmk)|*.dmk||";
    req.defaultExt = "dmk";
    req.initial = "A:\\ZVK";
    req.flags = platui::kFdFileMustExist | platui::kFdPathMustExist | platui::kFdHideReadOnly | platui::kFdNoChangeDir;
    req.owner = this;
    std::string chosen;
    // Cancelling leaves before the wait cursor is set, so each override is matched by one restore.
    if (!platui::RunFileDialog(req, chosen)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.Install(chosen);
    QApplication::restoreOverrideCursor();
    refresh();
  });
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    model_.Select(row);
    // A new selection updates just the buttons; the rows themselves have not changed.
    ShowButtons();
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this, refresh](QListWidgetItem*) {
    model_.Properties();
    refresh();
  });
  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Row and text are read before ShowList, whose clear deletes the items.
    const int row = list_->row(item);
    model_.Rename(static_cast<std::size_t>(row), platui::QStringToAnsi(item->text()));
    ShowList();
  });
  model_.Fill();
  ShowList();
  resize(380, 300);
}

void CToolsDlg::ShowList() {
  // Without the blocker, clear and setCurrentRow would fire currentRowChanged and overwrite the
  // model's selection, which is still needed below to restore the row. Changes to an item's icon,
  // colour or flags would likewise be taken for a rename.
  QSignalBlocker block(list_);
  list_->clear();
  for (std::size_t i = 0; i < model_.Size(); ++i) {
    auto* item = new QListWidgetItem(Q(model_.DisplayText(i)), list_);
    if (ToolsModel::HasIcon(i)) item->setIcon(StripIcon(12));
    // Such an entry is drawn in the disabled text colour and cannot be renamed in place, but it
    // can still be selected.
    if (model_.BoundElsewhere(i)) {
      item->setForeground(list_->palette().color(QPalette::Disabled, QPalette::Text));
    } else {
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
  }
  list_->setCurrentRow(model_.Selected());
  list_->setEnabled(model_.Size() > 0);
  // Called directly, because the blocked signals did not run the handler that normally updates the
  // buttons.
  ShowButtons();
}

// Derives the button states from the model, so it must run after each change of selection or
// content. Add, Install and Close are not touched and stay available with an empty list.
void CToolsDlg::ShowButtons() {
  platui::Control<QPushButton>(this, 1127)->setEnabled(model_.CanRemove());
  platui::Control<QPushButton>(this, 1133)->setEnabled(model_.CanMove());
  platui::Control<QPushButton>(this, 1134)->setEnabled(model_.CanMove());
  platui::Control<QPushButton>(this, 1002)->setEnabled(model_.CanEdit());
  platui::Control<QPushButton>(this, 1128)->setEnabled(model_.CanEdit());
}

}  // namespace ws
