/*
 * Tests when an editable combo box turns user input into a command. The fixture shows a box with
 * four zoom entries beside a line edit, and the box's command sink appends each id to a list. The
 * tests switch on one trigger after another, send keys or move the focus, and then compare that
 * list. Events are processed after each step, so commands that arrive late are counted too.
 */
#include "platui/enter_combo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "test_app.h"
#include "platui/widgets.h"

namespace {

// A shown window with the zoom box and a second control to take the focus.
class EnterComboTest : public ::testing::Test {
 protected:
  // Before the fixture's window is made.
  static void SetUpTestSuite() { EnsureTestApp(); }
  void SetUp() override {
    auto* lay = new QVBoxLayout(&window_);
    box_ = new platui::CEnterComboBox(&window_);
    platui::SetControlId(box_, 46570);
    box_->SetEditable(true);
    for (const char* z : {"25 %", "50 %", "100 %", "200 %"}) box_->addItem(z);
    // Entry 2 is "100 %", so one Down key leads to "200 %", the last of the four.
    box_->setCurrentIndex(2);
    box_->SetCommandSink([this](unsigned id) { sent_.push_back(id); });
    other_ = new QLineEdit(&window_);
    lay->addWidget(box_);
    lay->addWidget(other_);
    window_.show();
    window_.activateWindow();
    QApplication::processEvents();
  }
  // Sends straight to the widget, so it works without focus. The events carry no text and
  // therefore suit only keys that do not type anything.
  void Key(QWidget* to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
    QApplication::processEvents();
  }

  QWidget window_;
  platui::CEnterComboBox* box_ = nullptr;
  QLineEdit* other_ = nullptr;
  std::vector<unsigned> sent_;
};

TEST_F(EnterComboTest, SwitchesAreOffAfterConstruction) {
  box_->lineEdit()->setText("150 %");
  Key(box_->lineEdit(), Qt::Key_Return);
  Key(box_, Qt::Key_Down);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(EnterComboTest, EnterWithTheListClosedBecomesTheCommand) {
  box_->SetCommandOnEnter(true);
  box_->lineEdit()->setText("150 %");
  Key(box_->lineEdit(), Qt::Key_Return);
  // Exactly one command, with the id given to the box in SetUp().
  ASSERT_EQ(sent_, std::vector<unsigned>{46570});
  // The key is swallowed: the typed text stays, is selected, and is not added to the list.
  EXPECT_EQ(box_->lineEdit()->text().toStdString(), "150 %");
  EXPECT_EQ(box_->lineEdit()->selectedText().toStdString(), "150 %");
  EXPECT_EQ(box_->count(), 4);
  // The Enter key of the number pad has its own key code and must send as well.
  Key(box_->lineEdit(), Qt::Key_Enter);
  EXPECT_EQ(sent_.size(), 2u);
}

// What is typed is what the command reads: "20" is not completed to the entry "200 %".
TEST_F(EnterComboTest, TypedTextIsNotCompletedFromTheList) {
  box_->SetCommandOnEnter(true);
  box_->setFocus(Qt::OtherFocusReason);
  box_->lineEdit()->clear();
  for (int key : {Qt::Key_2, Qt::Key_0}) {
    // The line edit inserts the text of the event, not its key code, so the digit is passed along
    // here.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key)));
    QApplication::sendEvent(box_->lineEdit(), &press);
  }
  QApplication::processEvents();
  EXPECT_EQ(box_->lineEdit()->text().toStdString(), "20");
  Key(box_->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(box_->currentText().toStdString(), "20");
}

TEST_F(EnterComboTest, EnterWithTheListOpenStaysWithTheBox) {
  box_->SetCommandOnEnter(true);
  box_->showPopup();
  QApplication::processEvents();
  ASSERT_TRUE(box_->view()->isVisible());
  Key(box_->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(sent_.empty());
  box_->hidePopup();
}

TEST_F(EnterComboTest, SelectionAndFocusLossSendWhenSwitchedOn) {
  box_->SetCommandOnSelChange(true);
  Key(box_, Qt::Key_Down);
  EXPECT_EQ(box_->currentText().toStdString(), "200 %");
  EXPECT_EQ(sent_.size(), 1u);
  // Programmatic changes are no user selection.
  box_->setCurrentIndex(0);
  EXPECT_EQ(sent_.size(), 1u);
  box_->SetCommandOnSelEndOkForTesting(true);
  Key(box_, Qt::Key_Down);
  // Both selection switches are on now, so this one key sends two commands on top of the first.
  EXPECT_EQ(sent_.size(), 3u);

  sent_.clear();
  // The other switches stay on, but moving the focus changes no selection, so a single command is
  // expected.
  box_->SetCommandOnKillFocus(true);
  box_->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(box_->hasFocus());
  other_->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(sent_, std::vector<unsigned>{46570});
}

}  // namespace
