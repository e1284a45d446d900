#include "filelist/file_job.h"

#include "views/view_style.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <thread>

namespace morvane {

CFileJob::CFileJob(QWidget* parent, QString title) : m_parent(parent), m_title(std::move(title))
{
    asker = &CFileJob::AskWithMessageBox;
}

CFileJob::~CFileJob() = default;

void CFileJob::Progress(std::uint64_t done, std::uint64_t total, const std::string& current)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = done;
    m_total = total;
    m_current = current;
}

void CFileJob::ShowProgress()
{
    std::uint64_t done, total;
    std::string current;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done = m_done;
        total = m_total;
        current = m_current;
    }
    if (!m_dialog) {
        m_dialog = new QProgressDialog(m_parent);
        m_dialog->setWindowTitle(m_title);
        m_dialog->setCancelButtonText(QStringLiteral("キャンセル"));
        m_dialog->setRange(0, 1000);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setWindowModality(Qt::WindowModal);
        connect(m_dialog, &QProgressDialog::canceled, this, &CFileJob::Cancel);
        m_dialog->show();
    }
    m_dialog->setLabelText(DisplayText(current));
    m_dialog->setValue(total ? static_cast<int>(done * 1000 / total) : 0);
}

void CFileJob::Run(const std::function<void(CFileJob&)>& work)
{
    m_running = true;
    m_cancel.store(false);
    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::thread Worker([&] {
        work(*this);
        finished.store(true);
        // Wakes the loop; the loop also polls, so a lost wake-up costs 50 ms.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (finished.load())
            loop.quit();
        else if (clock.elapsed() >= 500)
            ShowProgress();
    });
    poll.start();
    while (!finished.load())
        loop.exec();
    Worker.join();
    poll.stop();
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = nullptr;
    m_running = false;
}

OverwriteChoice CFileJob::AskOverwrite(const OverwriteQuestion& question)
{
    bool answered = false;
    OverwriteChoice choice = OverwriteChoice::Cancel;
    // Queued to this object, whose thread runs the loop of Run(); the worker
    // cannot finish before the answer, so the loop is there to carry it out.
    QMetaObject::invokeMethod(
        this,
        [&] {
            OverwriteChoice c = OverwriteChoice::Cancel;
            if (!m_cancel.load() && asker)
                c = asker(m_parent, question);
            std::lock_guard<std::mutex> lock(m_mutex);
            choice = c;
            answered = true;
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_answered.wait(lock, [&] { return answered; });
    return choice;
}

OverwriteChoice CFileJob::AskWithMessageBox(QWidget* parent, const OverwriteQuestion& question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("ファイルの上書きの確認"),
                    QStringLiteral("'%1' は既にあります。\n\n'%2' で置き換えますか？")
                        .arg(DisplayText(question.target), DisplayText(question.source)),
                    QMessageBox::NoButton, parent);
    QPushButton* replace = box.addButton(QStringLiteral("置き換え(&Y)"), QMessageBox::YesRole);
    QPushButton* skip = box.addButton(QStringLiteral("スキップ(&N)"), QMessageBox::NoRole);
    QPushButton* replaceAll = box.addButton(QStringLiteral("すべて置き換え(&A)"), QMessageBox::YesRole);
    QPushButton* skipAll = box.addButton(QStringLiteral("すべてスキップ(&S)"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(skip);
    box.setEscapeButton(cancel);
    box.exec();
    QAbstractButton* b = box.clickedButton();
    if (b == replace)
        return OverwriteChoice::Replace;
    if (b == skip)
        return OverwriteChoice::Skip;
    if (b == replaceAll)
        return OverwriteChoice::ReplaceAll;
    if (b == skipAll)
        return OverwriteChoice::SkipAll;
    return OverwriteChoice::Cancel;
}

} // namespace morvane
