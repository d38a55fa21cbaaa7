// The button-skin function of the application context lives beside the picture button, so
// that app/ never includes widgets/: app reads the skin group (ReadButtonSkin), this applies it.
#include "app/GlobalContext.h"
#include "widgets/PictureButton.h"

void CGlobalContext::ApplyButtonSkin(CPictureButton *button, const QString &group, const QString &file)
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
