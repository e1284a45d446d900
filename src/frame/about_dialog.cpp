#include "frame/about_dialog.h"

#include "app/help_window.h"
#include "common/format.h"
#include "common/path_utils.h"
#include "views/tree_images.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

QString CAboutDialog::VersionText()
{
    // The whole version of the build (major.minor.patch), as the package has it.
    return QStringLiteral("Morvane Version ") + QStringLiteral(MORVANE_VERSION_STRING);
}

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Morvane)"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
    m_version = new QLabel(VersionText(), this);
    auto* blurb = new QLabel(QStringLiteral("フォルダごとのディスク使用量を調べます。"), this);
    auto* text = new QVBoxLayout;
    text->addWidget(m_version);
    text->addWidget(blurb);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    // The program's own pages take the place of a web site and a mail
    // address; the box closes first so that the help is not behind it.
    m_contents = buttons->addButton(QStringLiteral("ヘルプ目次(&H)"), QDialogButtonBox::HelpRole);
    m_support = buttons->addButton(QStringLiteral("困ったときは(&S)"), QDialogButtonBox::HelpRole);
    const auto openPage = [this](const QString& page) {
        QWidget* owner = parentWidget();
        accept();
        ShowHelpPage(owner, page);
    };
    connect(m_contents, &QPushButton::clicked, this, [openPage] { openPage(QStringLiteral("index.html")); });
    connect(m_support, &QPushButton::clicked, this, [openPage] { openPage(QStringLiteral("support.html")); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

QString CAboutDialog::VersionLabelText() const { return m_version->text(); }

} // namespace morvane
