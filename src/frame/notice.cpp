#include "frame/notice.h"

#include <QMessageBox>

namespace morvane {

void ShowNoticeBox(QWidget* parent, const Notice& notice)
{
    const QMessageBox::Icon icon = notice.icon == NoticeIcon::Warning       ? QMessageBox::Warning
                                   : notice.icon == NoticeIcon::Information ? QMessageBox::Information
                                                                            : QMessageBox::NoIcon;
    QMessageBox box(icon, notice.caption, notice.text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace morvane
