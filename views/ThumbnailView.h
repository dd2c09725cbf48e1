#pragma once
// The thumbnail pane: the document's captures by name, newest first. Its rows are the index
// space in which the document selects captures (IThumbnailList). A row that becomes selected
// outside live mode makes that capture current through the document's SelectItem; a click
// does so in live mode too, which ends live mode.

#include "DocumentPorts.h"

#include <QListWidget>

#include <vector>

class CGlimmerdriftDoc;

class CThumbnailView : public QListWidget, public IThumbnailList {
public:
    explicit CThumbnailView(QWidget* parent = nullptr);

    void SetDocument(CGlimmerdriftDoc* pDoc) { m_pDoc = pDoc; }
    CGlimmerdriftDoc* GetDocument() const { return m_pDoc; }

    // The document changed: repaint (the list itself changes only through Rebuild).
    void OnUpdate();

    // IThumbnailList
    int Rebuild() override;
    void SelectIndex(int index) override;
    void DeselectCurrent() override;
    CScreenCapture* GetItemCapture(int index) const override;
    int IndexOfCapture(const CScreenCapture* capture) const override;

private:
    // Marks the row selected and current without a notification of its own.
    void MarkRow(int index);
    void OnRowChanged(int row);
    void OnClicked(QListWidgetItem* item);

    CGlimmerdriftDoc* m_pDoc = nullptr;
    std::vector<CScreenCapture*> m_items; // by row
};
