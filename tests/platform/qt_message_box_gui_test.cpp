// The Qt message box behind ShowMessage: what it shows of a text that names a file.

#include "platform/ui/qt_message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

// A path whose bytes are no UTF-8 (Shift-JIS 日 93 FA) shows them as escapes instead of losing
// them; the carriage return between path and text is a line break.
TEST(QtMessageBoxTest, APathInAnyCodeShowsItsBytes)
{
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->reject();
        }
    });
    moj::ui::MessageRequest request{moj::ui::MsgKind::Information, moj::ui::MsgButtons::Ok,
                                    "/data/\x93\xFA.txt\r\xE3\x81\xAF\xE3\x80\x82", "MOJ"};
    (void)moj::ui::ShowQtMessageBox(request);
    EXPECT_EQ(shown.toStdString(), "/data/\\x93\\xFA.txt\n\xE3\x81\xAF\xE3\x80\x82");
}

} // namespace
