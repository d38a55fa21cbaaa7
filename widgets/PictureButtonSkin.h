#pragma once
// Skins a picture button from a group of a skin file in the buttons directory: its state
// pictures, its text colours (when the group has a FontNormal) and its fixed size (when the group
// has one), as CGlobalContext::ReadButtonSkin reads them. The application context reads the skin;
// this applies it, on the widgets' floor. GUI thread only.
#include <QString>

class CPictureButton;

void ApplyButtonSkin(CPictureButton *button, const QString &group,
                     const QString &file = QStringLiteral("PicSetting.Conf"));
