// The functions of the application context that apply the skin to widgets live beside the
// picture button, so that app/ never includes widgets/: app reads the skin, these apply it.
#include "app/GlobalContext.h"
#include "widgets/PictureButton.h"

#include <QLayout>

void CGlobalContext::ApplyButtonSkin(CPictureButton *button, const QString &group,
                                     const QString &file)
{
    if (!button)
        return;
    const ButtonSkinSpec spec = ReadButtonSkin(group, file, button->isCheckable());
    button->SetPictures(spec.pictures);
    if (!spec.textColors.isEmpty())
        button->SetTextColors(spec.textColors);
    if (spec.width && spec.height) {
        button->setMinimumSize(spec.width, spec.height);
        button->setMaximumSize(spec.width, spec.height);
    }
}

void CGlobalContext::ApplySysButtonSizes(QWidget *holder, std::initializer_list<QWidget *> buttons,
                                         QLayout *layout) const
{
    if (holder && !m_sysButtonSize.isEmpty())
        holder->setFixedSize(m_sysButtonSize);
    if (!m_sysButtonSingleSize.isEmpty()) {
        for (QWidget *button : buttons)
            if (button)
                button->setFixedSize(m_sysButtonSingleSize);
    }
    if (layout)
        layout->setSpacing(m_nSysButtonSpacing);
}
