#include "mainwindow/ModalNotice.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace {

ModalNoticeDriver g_driver;

// Reject (Escape, the close button, closing all windows) is refused: the notice stands for a
// wait that only its owner knows to be over.
class CWaitNoticeDialog : public QDialog
{
public:
    explicit CWaitNoticeDialog(QWidget *parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {}
    void reject() override {}
};

} // namespace

QDialog *CreateWaitNotice(QWidget *parent, const QString &text)
{
    auto *notice = new CWaitNoticeDialog(parent);
    notice->setModal(true);
    notice->setObjectName(QStringLiteral("waitNotice"));
    auto *layout = new QVBoxLayout(notice);
    auto *label = new QLabel(text, notice);
    label->setObjectName(QStringLiteral("noticeLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    notice->setMinimumWidth(300);
    return notice;
}

void CloseWaitNotice(QDialog *notice)
{
    if (notice)
        notice->done(QDialog::Accepted);
}

void SetModalNoticeDriver(ModalNoticeDriver driver)
{
    g_driver = std::move(driver);
}

int ExecModalNotice(QDialog *notice)
{
    if (g_driver)
        return g_driver(notice);
    return notice->exec();
}
