/*
 * Builds a monitor's title bar and screens inside the resizable frame and turns mouse, key and
 * drop events into signals. The monitor does not choose its own place: dragging emits needMoveTo,
 * a finished size change emits itemSizeChanged, and closing emits itemRemoved, each answered by
 * the panel. A decoder is bound by setDecoder or by a drop, and the drop also tells the wall.
 * m_editable switches between the two uses: dragging and closing while editing, picking a screen
 * while viewing.
 */
#include "plans/GridPanelItem.h"

#include "plans/SizeHandleRect.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "mainwindow/Tree_Item_Node.h"
#include "plans/MyLabel.h"
#include "plans/TVWall.h"
#include "store/DataCenter.h"
#include "store/StoreText.h"
#include "widgets/DimmedIcon.h"
#include "widgets/TipsDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char kScreenStyle[] = "QLabel{border:1px solid gray;}";

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QIcon MainWndIcon(const char *key)
{
    const QPixmap picture(CGlobalContext::GetInstance()->GetIconPath(QStringLiteral("MainWnd"),
                                                                     QString::fromLatin1(key)));
    return IconDimmedWhenDisabled(picture);
}

// A dragged node's device record, or null.
CDeviceRef Device(long id)
{
    return CDataCenter::GetInstance()->GetDevice(id);
}

} // namespace

CGridPanelItem::CGridPanelItem(QWidget *panel, CTVWall *wall) : FormResizer(panel), m_pWall(wall)
{
    setState(0);
    // Without click focus the monitor would get neither the Delete key nor the loss of focus that
    // hides its handles.
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    BuildForm();
    // The itemSizeChanged with two arguments is the slot; the one with three is the signal which
    // that slot emits to the panel.
    connect(this, &FormResizer::formWindowSizeChanged, this,
            qOverload<QRect, QRect>(&CGridPanelItem::itemSizeChanged));
}

CGridPanelItem::~CGridPanelItem()
{
    // m_pWall is null once the wall is destroyed, so a monitor that outlives the wall skips this.
    if (m_pWall)
        m_pWall->RemoveDecoderEntry(m_decoder, this);
}

void CGridPanelItem::BuildForm()
{
    m_pForm = new QFrame(this);
    m_pForm->setObjectName(QStringLiteral("CWallMonitorItem"));
    // The monitor's face, its title bar and its title are the skin's; the screens' texts take
    // the application's text colour.
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pForm->setStyleSheet(context->GetStyleValue(QStringLiteral("/MultiView/TVWall_Monitor")));
    auto *vbox = new QVBoxLayout(m_pForm);
    vbox->setContentsMargins(0, 0, 0, 0);
    vbox->setSpacing(0);
    vbox->setAlignment(Qt::AlignTop);

    m_pTitleBar = new QFrame(m_pForm);
    m_pTitleBar->setObjectName(QStringLiteral("titlebar"));
    m_pTitleBar->setFixedHeight(23);
    m_pTitleBar->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/TVWall_MonitorTitle")));
    auto *hbox = new QHBoxLayout(m_pTitleBar);
    hbox->setSpacing(0);
    hbox->setAlignment(Qt::AlignLeft);
    // The margins keep the title and the buttons clear of the top corners' resize handles of a
    // picked monitor.
    hbox->setContentsMargins(SizeHandleRect::kHandleSize + 2, 1, SizeHandleRect::kHandleSize + 1,
                             2);
    m_pTitle = new CMyLabel(m_pTitleBar);
    m_pTitle->setText(QStringLiteral("Monitor"));
    // A long decoder name is cut, not allowed to widen the monitor.
    m_pTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hbox->addWidget(m_pTitle, 1);
    m_pSplitBtn = new QToolButton(m_pTitleBar);
    m_pSplitBtn->setFixedSize(21, 21);
    m_pSplitBtn->setCheckable(true);
    m_pSplitBtn->setIcon(MainWndIcon("div1"));
    hbox->addWidget(m_pSplitBtn);
    m_pCloseBtn = new QToolButton(m_pTitleBar);
    m_pCloseBtn->setFixedSize(21, 21);
    m_pCloseBtn->setIcon(MainWndIcon("close_gray"));
    m_pCloseBtn->installEventFilter(this);
    m_pCloseBtn->setToolTip(Tr("Hint.Remove the monitor"));
    hbox->addWidget(m_pCloseBtn);
    vbox->addWidget(m_pTitleBar);

    m_pGrid = new QGridLayout();
    m_pGrid->setContentsMargins(1, 1, 1, 1);
    m_pGrid->setSpacing(1);
    for (int i = 0; i < kScreens; ++i) {
        auto *label = new CMyLabel(m_pForm);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QString::fromLatin1(kScreenStyle));
        label->setText(Tr("TVWall.NO Message"));
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // Screens 0 to 3 fill the grid row by row, so index 3 sits at row 1, column 1. eventFilter
        // reports this index with the decoder.
        label->setIndex(i);
        label->installEventFilter(this);
        m_screens[i] = label;
        m_pGrid->addWidget(label, i / 2, i % 2);
    }
    vbox->addLayout(m_pGrid, 1);
    setFormWindow(m_pForm);

    // Uses the split button and the screen labels, so it must come after their creation. Mode 0
    // gives one screen and a disabled button.
    setScreenMode(0);
    // The clicked signal is not emitted by setChecked, so setScreenMode can set the button without
    // a report to the wall.
    connect(m_pSplitBtn, &QToolButton::clicked, this,
            [this](bool checked) { changeScreenNum(checked); });
}

QString CGridPanelItem::Title() const
{
    return m_pTitle->text();
}

CMyLabel *CGridPanelItem::ScreenLabel(int index) const
{
    return index >= 0 && index < kScreens ? m_screens[index] : nullptr;
}

// Emits nothing, unlike a drop, so the wall does not learn of the binding from here. The screen
// mode is left as it was.
void CGridPanelItem::setDecoder(ulong id)
{
    const CDeviceRef info = id != 0 ? Device(long(id)) : CDeviceRef();
    if (!info) {
        m_pTitle->setText(Tr("TVWall.No Device"));
        m_decoder = 0;
        return;
    }
    const QString name = QString::fromUtf8(StoreFieldText(info->DevName).c_str());
    m_pTitle->setText(name.isEmpty() ? QString::fromUtf8(StoreFieldText(info->Adress).c_str())
                                     : name);
    m_pTitle->setToolTip(m_pTitle->text());
    m_decoder = id;
}

void CGridPanelItem::setScreenMode(int mode)
{
    m_pSplitBtn->setEnabled(mode == 1 || mode == 4);
    m_pSplitBtn->setChecked(mode == 4);
    changeScreenNum(m_pSplitBtn->isChecked(), false);
}

void CGridPanelItem::changeScreenNum(bool four, bool notify)
{
    CORVANE_ASSERT_GUI_THREAD();
    for (int i = 1; i < kScreens; ++i)
        m_screens[i]->setVisible(four);
    m_screenCount = four ? 4 : 1;
    m_pSplitBtn->setIcon(MainWndIcon(four ? "div4" : "div1"));
    // The button says what a click does next.
    m_pSplitBtn->setToolTip(Tr(four ? "Hint.Show one screen" : "Hint.Show four screens"));
    // Without a bound decoder there is no id to report; a click then changes the screens only.
    if (notify && m_decoder != 0)
        emit screenNumChanged(m_decoder, m_screenCount);
}

void CGridPanelItem::setEditable(bool editable)
{
    m_editable = editable;
    setState(0);
    for (CMyLabel *label : m_screens) {
        if (editable) {
            // While editing, the screens refuse focus so that a click on one gives it to the
            // monitor, which needs it for the Delete key. While viewing, a screen takes the focus
            // itself.
            label->setFocusPolicy(Qt::NoFocus);
            label->setStyleSheet(QString::fromLatin1(kScreenStyle));
        } else {
            label->setFocusPolicy(Qt::ClickFocus);
        }
    }
}

void CGridPanelItem::setScreenMessage(const QString &text, int screen)
{
    if (screen >= 0 && screen < kScreens)
        m_screens[screen]->setText(text);
}

// Sends geometry(), the monitor's rectangle in panel coordinates, because the panel snaps and
// compares in those.
void CGridPanelItem::itemSizeChanged(QRect before, QRect after)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(after)
    emit itemSizeChanged(this, before, geometry());
}

// Only asks for removal. The panel uses deleteLater, so the monitor still exists when the emit
// returns to eventFilter.
void CGridPanelItem::deleteSelfClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit itemRemoved(this);
}

void CGridPanelItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && Panel()) {
        m_pressPos = pos();
        // Measured in panel coordinates because the monitor moves under the mouse during a drag,
        // which would shift its own coordinates.
        m_pressPoint = Panel()->mapFromGlobal(event->globalPosition().toPoint());
        m_dragging = m_editable;
        if (m_editable)
            setState(2);
    }
    // Accepted in both modes, so the press does not travel on to the panel and start a selection
    // there.
    event->accept();
}

void CGridPanelItem::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !Panel())
        return;
    const QPoint point = Panel()->mapFromGlobal(event->globalPosition().toPoint());
    // Counted from the press, not from the last move, so snapping and refused steps do not add up.
    // With the monitor at x 40 and the press at 50, the mouse at 95 asks for 40 + 45 = 85, which
    // the panel snaps to 80.
    QRect wanted(m_pressPos + (point - m_pressPoint), size());
    emit needMoveTo(this, wanted);
}

void CGridPanelItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    FormResizer::mouseReleaseEvent(event);
}

void CGridPanelItem::focusInEvent(QFocusEvent *event)
{
    Q_UNUSED(event)
}

void CGridPanelItem::focusOutEvent(QFocusEvent *event)
{
    Q_UNUSED(event)
    setState(0);
}

void CGridPanelItem::keyPressEvent(QKeyEvent *event)
{
    // Swallowed so that key presses do not travel on to the parent; Delete acts on release.
    event->accept();
}

void CGridPanelItem::keyReleaseEvent(QKeyEvent *event)
{
    // A held key also sends auto-repeat releases; only the final one counts.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
        event->accept();
        emit itemRemoved(this);
        return;
    }
    FormResizer::keyReleaseEvent(event);
}

bool CGridPanelItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pCloseBtn && event->type() == QEvent::MouseButtonRelease && m_editable) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Moving off the button before letting go cancels the removal.
        if (mouse->button() == Qt::LeftButton &&
            m_pCloseBtn->rect().contains(mouse->position().toPoint())) {
            deleteSelfClicked();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && !m_editable) {
        auto *label = qobject_cast<CMyLabel *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The title is a CMyLabel too, but not a screen.
        if (label && label != m_pTitle && mouse->button() == Qt::LeftButton) {
            emit channelFocused(int(m_decoder), label->index());
            label->setFocus(Qt::MouseFocusReason);
        }
    }
    return FormResizer::eventFilter(watched, event);
}

void CGridPanelItem::dragEnterEvent(QDragEnterEvent *event)
{
    QList<Tree_Item_Node> nodes;
    if (!ReadTreeNodes(event, &nodes) || nodes.isEmpty()) {
        event->ignore();
        return;
    }
    for (const Tree_Item_Node &node : std::as_const(nodes)) {
        const CDeviceRef info = Device(node.id);
        // One known device of another type refuses the whole drag. A node without a device record
        // passes here and is refused in dropEvent.
        if (info && info->DevType != CTVWall::kDecoderDevType) {
            event->ignore();
            return;
        }
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CGridPanelItem::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Each node is bound in turn and replaces the one before, so the last one stays: dropping decoders
// 5 and 9 on an empty monitor emits (5, 0) and then (9, 5). A refusal midway keeps the bindings
// already made.
void CGridPanelItem::dropEvent(QDropEvent *event)
{
    QList<Tree_Item_Node> nodes;
    if (!ReadTreeNodes(event, &nodes)) {
        event->ignore();
        return;
    }
    for (const Tree_Item_Node &node : std::as_const(nodes)) {
        const ulong id = ulong(quint32(node.id));
        CGridPanelItem *holder =
            m_pWall ? m_pWall->DecoderMap().value(quint32(id), nullptr) : nullptr;
        // Dropping a decoder on the monitor that already holds it raises no question. Otherwise
        // only answer 1 goes on.
        if (holder && holder != this) {
            const int answer = TipsDlg(this).ShowMessage(
                Tr("TVWall.This device has been occupied by other window!"), Tr("Prompt"), false,
                0);
            if (answer != 1) {
                event->ignore();
                return;
            }
        }
        CDeviceRef info = Device(node.id);
        if (!info || info->DevType != CTVWall::kDecoderDevType) {
            event->ignore();
            return;
        }
        const QString name = QString::fromUtf8(StoreFieldText(info->DevName).c_str());
        m_pTitle->setText(name.isEmpty() ? QString::fromUtf8(StoreFieldText(info->Adress).c_str())
                                         : name);
        m_pTitle->setToolTip(m_pTitle->text());
        info.reset();
        const int mode = CDataCenter::GetInstance()->GetDecoderScreenMode(long(id));
        // Emitted before m_decoder changes, because the signal carries both ids and the old one
        // would be lost afterwards.
        emit decoderSeted(id, m_decoder, this);
        m_decoder = id;
        setScreenMode(mode);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
