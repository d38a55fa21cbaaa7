/*
 * Reads a button's skin through the application context and applies it; make the button checkable
 * first, because both the skin read and SetPictures take isCheckable() at that moment.
 */
#include "widgets/PictureButtonSkin.h"

#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"
#include "widgets/PictureButton.h"

void ApplyButtonSkin(CPictureButton *button, const QString &group, const QString &file)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!button)
        return;
    const ButtonSkinSpec spec =
        CGlobalContext::GetInstance()->ReadButtonSkin(group, file, button->isCheckable());
    button->SetPictures(spec.pictures);
    if (!spec.textColors.isEmpty())
        button->SetTextColors(spec.textColors);
    // A zero width or height leaves the size limits untouched.
    if (spec.width && spec.height) {
        button->setMinimumSize(spec.width, spec.height);
        button->setMaximumSize(spec.width, spec.height);
    }
}
