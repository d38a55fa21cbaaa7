#include "playback/DownloadListItem.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"

#include "ui_DownloadListItem.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>

namespace {

QString MainWndIconPath(const QString &key)
{
    return CGlobalContext::GetInstance()->GetIconPath(QStringLiteral("MainWnd"), key);
}

QIcon MainWndIcon(const char *key)
{
    return QIcon(MainWndIconPath(QString::fromLatin1(key)));
}

// The pause button's picture (pause, or resume while paused), greyed while there is nothing to
// pause or resume.
QIcon PauseIcon(bool paused)
{
    const QString key = QString::fromLatin1(paused ? "block" : "stop");
    QIcon icon(MainWndIconPath(key));
    icon.addFile(MainWndIconPath(key + QStringLiteral("_disable")), QSize(), QIcon::Disabled);
    return icon;
}

QString Hint(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// What the pause button does next: pause a running transfer, resume a paused one; nothing while
// the row waits, is done or failed.
QString PauseHint(bool enabled, bool paused)
{
    if (!enabled)
        return Hint("Hint.Nothing to pause");
    return paused ? Hint("Hint.Resume the download") : Hint("Hint.Pause the download");
}

} // namespace

CDownloadListItem::CDownloadListItem(QWidget *parent)
    : CMyListItem(parent), m_pUi(new Ui::CDownloadListItem)
{
    m_pUi->setupUi(this);
    setFixedHeight(70);
    setCheckable(true);
    setChecked(false);
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->m_lbIcon->setPixmap(
        QPixmap(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("camera_gray"))));
    m_pUi->m_btnStop->setIcon(PauseIcon(false));
    m_pUi->m_btnDelete->setIcon(MainWndIcon("close_gray"));
    m_pUi->m_lbComplete->setText(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Playback.Has Completed:")));
    const QString buttons =
        QStringLiteral("QToolButton{border:0px;}"
                       "QToolButton:hover{border:1px solid #cccccc;border-radius:3px;}"
                       "QToolButton:pressed{border:1px inset #cccccc;border-radius:3px;}"
                       "QToolButton:disabled{border:0px;background:transparent;}");
    m_pUi->m_btnStop->setStyleSheet(buttons);
    m_pUi->m_btnDelete->setStyleSheet(buttons);
    m_pUi->m_ProgressBar->setStyleSheet(QStringLiteral(
        "QProgressBar{border:0px;}QProgressBar::chunk{background-color:rgb(0,190,0);width:5px;}"));
    setStyleSheet(context->GetStyleValue(QStringLiteral("/MultiView/download_item")));
    m_pUi->m_btnDelete->installEventFilter(this);
    m_pUi->m_btnDelete->setToolTip(Hint("Hint.Remove the download"));
    // A new row waits: nothing to pause yet.
    m_pUi->m_btnStop->setEnabled(false);
    m_pUi->m_btnStop->setToolTip(PauseHint(false, false));
}

CDownloadListItem::~CDownloadListItem()
{
    delete m_pUi;
}

void CDownloadListItem::SetCameraText(const QString &text)
{
    m_pUi->m_lbCamera->setText(text);
}

void CDownloadListItem::SetStartText(const QString &text)
{
    m_pUi->m_lbSartTime->setText(text);
}

void CDownloadListItem::SetEndText(const QString &text)
{
    m_pUi->m_lbEndTime->setText(text);
}

void CDownloadListItem::SetProgress(int perMille)
{
    m_pUi->m_lbComplete->setVisible(true);
    m_pUi->m_lbPercentage->setText(
        QStringLiteral("%1%").arg(QString::number(double(perMille) / 10.0, 'g', 6)));
    if (perMille >= 0 && perMille <= 1000)
        m_pUi->m_ProgressBar->setValue(perMille);
}

void CDownloadListItem::SetStatusText(const QString &text)
{
    // "Completed:" stands before a share only, never before a state such as a waiting task's.
    const bool done = text == QLatin1String("100%");
    m_pUi->m_lbComplete->setVisible(done);
    m_pUi->m_lbPercentage->setText(text);
    if (done)
        m_pUi->m_ProgressBar->setValue(m_pUi->m_ProgressBar->maximum());
}

void CDownloadListItem::SetData(int role, const QVariant &value)
{
    if (role == ROLE_STATE && value.typeId() == QMetaType::Int) {
        const int state = value.toInt();
        const bool pausable = state == 1 || state == 2;
        m_pUi->m_btnStop->setEnabled(pausable);
        m_pUi->m_btnStop->setToolTip(PauseHint(pausable, m_pUi->m_btnStop->isChecked()));
        // The bar shows what a transfer under way or complete has fetched. A row that waits, is
        // paused or failed keeps nothing of an earlier transfer (what it fetched went with it),
        // so no part of the bar may look like progress.
        if (state != 1 && state != 3)
            m_pUi->m_ProgressBar->setValue(0);
    }
    CMyListItem::SetData(role, value);
}

QString CDownloadListItem::CameraText() const
{
    return m_pUi->m_lbCamera->text();
}
QString CDownloadListItem::StartText() const
{
    return m_pUi->m_lbSartTime->text();
}
QString CDownloadListItem::EndText() const
{
    return m_pUi->m_lbEndTime->text();
}
QString CDownloadListItem::PercentageText() const
{
    return m_pUi->m_lbPercentage->text();
}
QString CDownloadListItem::StatusLine() const
{
    return m_pUi->m_lbComplete->isVisibleTo(this)
               ? m_pUi->m_lbComplete->text() + QLatin1Char(' ') + m_pUi->m_lbPercentage->text()
               : m_pUi->m_lbPercentage->text();
}
int CDownloadListItem::ProgressValue() const
{
    return m_pUi->m_ProgressBar->value();
}
int CDownloadListItem::ProgressMaximum() const
{
    return m_pUi->m_ProgressBar->maximum();
}
QToolButton *CDownloadListItem::PauseButton() const
{
    return m_pUi->m_btnStop;
}
QToolButton *CDownloadListItem::DeleteButton() const
{
    return m_pUi->m_btnDelete;
}

void CDownloadListItem::on_m_btnStop_clicked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_btnStop->setIcon(PauseIcon(checked));
    m_pUi->m_btnStop->setToolTip(PauseHint(m_pUi->m_btnStop->isEnabled(), checked));
    emit pause(checked, this);
    emit start(!checked, this);
}

bool CDownloadListItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pUi->m_btnDelete && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit remove(this);
        return true;
    }
    return CMyListItem::eventFilter(watched, event);
}

// The row is drawn and clicked like a plain tool button: no text of its own, no close cross.
void CDownloadListItem::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
}

void CDownloadListItem::mousePressEvent(QMouseEvent *event)
{
    QToolButton::mousePressEvent(event);
}

void CDownloadListItem::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
}

void CDownloadListItem::mouseReleaseEvent(QMouseEvent *event)
{
    QToolButton::mouseReleaseEvent(event);
}

void CDownloadListItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
