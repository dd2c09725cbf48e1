#pragma once
// A toolbar whose buttons and pictures come from a toolbar record of the language library
// (LanguageResources.h) and its picture strip, through a CAlphaImageList: each button's icon
// shows the normal picture, the hot one under the mouse (Qt's Active mode) and the grey one
// when disabled. Buttons carry their command id as object name and data (CommandIdOf); the
// owner connects them and gives them texts.

#include "AlphaImageList.h"

#include <QSize>
#include <QToolBar>

#include <cstdint>

class CAlphaToolBar : public QToolBar {
public:
    explicit CAlphaToolBar(QWidget* parent = nullptr);

    // Replaces the buttons with those of the toolbar record nID (0 items are separators),
    // each at least image size + (8, 7), and gives them the strip's pictures. False when the
    // library lacks the record, or its strip cannot be loaded (the buttons then stay, without
    // pictures).
    bool LoadAlphaToolBar(std::uint32_t nID, bool bColor);

    const CAlphaImageList& GetAlphaImageList() const { return m_images; }
    // Image size + (8, 7) after a load; empty before.
    QSize GetButtonSize() const { return m_sizeButton; }

private:
    void SetPictures();

    CAlphaImageList m_images;
    QSize m_sizeButton;
};
