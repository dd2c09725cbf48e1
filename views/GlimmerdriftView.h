#pragma once
// The screenshot view: the document's shown capture (the live frame in live mode, else the
// current capture) centred in the pane, reduced to fit when it is larger, keeping its
// proportions, on the background colour.

#include <QWidget>

class CGlimmerdriftDoc;

class CGlimmerdriftView : public QWidget {
public:
    explicit CGlimmerdriftView(QWidget* parent = nullptr);

    void SetDocument(CGlimmerdriftDoc* pDoc) { m_pDoc = pDoc; }
    CGlimmerdriftDoc* GetDocument() const { return m_pDoc; }

    // The document changed: repaint when the event loop gets to it.
    void OnUpdate();
    // Invalidate, erase and repaint at once (the live timer's frames).
    void RedrawNow();
    // The scroll sizes go back to nothing; this pane does not scroll.
    void ResetScrollSizes() { }

    // Where the picture of a capture of that size lands in a pane of that size (centred, at its
    // own size or reduced to fit).
    static QRect FitRect(const QSize& picture, const QSize& pane);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGlimmerdriftDoc* m_pDoc = nullptr;
};
