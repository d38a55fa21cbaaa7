#include "widgets/TimeEditTyping.h"

#include "app/ThreadCheck.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>

namespace {

// Installed on the edit and on its text field. The edit's destruction still sends events (focus,
// hide, the text field's own end) through the filter after the date-time part of the edit is
// gone, so the filter looks at the edit only for a click or a key, which never arrive during a
// destruction, and not at all once either object has announced its end.
class CSectionTyping : public QObject
{
public:
    CSectionTyping(QDateTimeEdit *edit, QLineEdit *text)
        : QObject(edit), m_pEdit(edit), m_pText(text)
    {
        text->installEventFilter(this);
        edit->installEventFilter(this);
        // Past this the edit or its text field is partly destroyed: no member of theirs is called.
        connect(edit, &QObject::destroyed, this, [this] { m_bDetached = true; });
        connect(text, &QObject::destroyed, this, [this] { m_bDetached = true; });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (m_bDetached || (type != QEvent::MouseButtonRelease && type != QEvent::KeyPress))
            return false;
        if (!m_pEdit->isEnabled() || m_pEdit->isReadOnly())
            return false;
        // After the line edit has placed the cursor; a drag that selected text keeps its choice.
        if (watched == m_pText && type == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            !m_pText->hasSelectedText()) {
            const QDateTimeEdit::Section section = m_pEdit->currentSection();
            if (section != QDateTimeEdit::NoSection)
                m_pEdit->setSelectedSection(section);
            return false;
        }
        // A digit that fills its section moves on to the next one, selected, so that "0930"
        // types a whole time.
        if (watched == m_pEdit && type == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->text().size() != 1 || !key->text().at(0).isDigit())
                return false;
            const int index = m_pEdit->currentSectionIndex();
            static_cast<QObject *>(m_pEdit)->event(event); // the edit takes the digit first
            const QDateTimeEdit::Section section = m_pEdit->currentSection();
            const QString shown = m_pEdit->sectionText(section);
            bool number = false;
            shown.toInt(&number); // a month's name is no number: it never fills up this way
            const int full = section == QDateTimeEdit::YearSection ? 4 : 2;
            if (number && index == m_pEdit->currentSectionIndex() &&
                index + 1 < m_pEdit->sectionCount() && !m_pText->hasSelectedText() &&
                shown.size() >= full) {
                m_pEdit->setCurrentSectionIndex(index + 1);
                m_pEdit->setSelectedSection(m_pEdit->currentSection());
            }
            return true;
        }
        return false;
    }

private:
    QDateTimeEdit *m_pEdit;
    QLineEdit *m_pText;
    bool m_bDetached = false;
};

} // namespace

void SelectSectionOnClick(QDateTimeEdit *edit)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!edit)
        return;
    // The spin box's own text field receives the clicks; the keys reach the edit, which hands
    // them on to its text field.
    QLineEdit *text = edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    if (!text)
        return;
    new CSectionTyping(edit, text);
}
