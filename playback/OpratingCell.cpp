#include "playback/OpratingCell.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QToolButton>

namespace {

QToolButton *MakeLink(QWidget *parent, const char *key)
{
    auto *button = new QToolButton(parent);
    QFont font = button->font();
    font.setBold(true);
    font.setUnderline(true);
    button->setFont(font);
    button->setCursor(Qt::OpenHandCursor);
    // A link look that stays readable on the dark skin (plain blue vanishes on it).
    button->setStyleSheet(
        QStringLiteral("QToolButton{border:0px;background:transparent;color:#5aaaff}"));
    button->setText(CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key)));
    return button;
}

} // namespace

COpratingCell::COpratingCell(int row, QWidget *parent, bool withDownload)
    : QWidget(parent), m_nRow(row)
{
    auto *layout = new QHBoxLayout(this);
    if (!withDownload) {
        layout->setAlignment(Qt::AlignLeft);
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        // The row's height is the table's: the style's top and bottom margins would leave the
        // links too little of it and cut their letters off at the foot.
        QMargins margins = layout->contentsMargins();
        margins.setTop(0);
        margins.setBottom(0);
        layout->setContentsMargins(margins);
    }
    m_pPlay = MakeLink(this, "Playback.Play");
    layout->addWidget(m_pPlay);
    if (withDownload) {
        m_pDownload = MakeLink(this, "Playback.Download");
        layout->addWidget(m_pDownload);
        connect(m_pDownload, &QToolButton::clicked, this, &COpratingCell::onDowload);
    } else {
        layout->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }
    connect(m_pPlay, &QToolButton::clicked, this, &COpratingCell::onPlay);
}

void COpratingCell::onPlay()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit play(m_nRow);
}

void COpratingCell::onDowload()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit download(m_nRow);
}
