#pragma once
// The report designer: a layout over its page (the certificate picture, or
// the blank annex page); items are selected, moved by mouse or arrow keys,
// resized and given another font size or alignment; the whole page can be
// moved for the printer's margins. Saved layouts go to the user's folder.

#include "platform/reportrender.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace Report {

// What is selected: a page item, an item after the list, or the list.
struct Selection {
    enum Kind { None, PageItem, EndItem, Table } kind = None;
    int index = -1;
    bool operator==(const Selection &o) const { return kind == o.kind && index == o.index; }
};

class DesignerDialog;

class DesignerCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignerCanvas(DesignerDialog *owner);
    double zoom() const; // pixels per mm
    QPointF origin() const;
    // The box (mm, offset included) of a selectable element.
    QRectF elementBox(Selection s) const;
    Selection elementAt(QPointF mm) const;
    QPoint toWidget(QPointF mm) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    QPointF toMm(QPointF widget) const;
    DesignerDialog *m_owner;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_dragStart;
    QRectF m_startBox;
};

class DesignerDialog : public QDialog {
    Q_OBJECT
public:
    explicit DesignerDialog(const QString &layoutName, QWidget *parent = nullptr);

    Layout &layout() { return m_layout; }
    const Layout &layout() const { return m_layout; }
    const Document &sample() const { return m_sample; }
    double sampleTableEnd() const { return m_tableEnd; }
    Selection selection() const { return m_sel; }
    bool isDirty() const { return m_dirty; }

    void select(Selection s);
    void selectItem(const QString &name);
    // Moves or resizes the selected element (mm), as the mouse and the arrow
    // keys do: it stops at the paper's edges.
    void moveSelection(double dx, double dy);
    void resizeSelection(double dw, double dh);
    void placeSelection(const QRectF &box);
    // A box typed into the fields (without the page offset); one that puts
    // the element off the paper is refused, saying so. False: refused.
    bool setSelectionBox(const QRectF &box);
    QRectF selectionBox() const;             // without the page offset
    void setFontSize(double size);
    void setAlignment(HAlign align);
    bool save();
    void resetToShipped();

protected:
    void closeEvent(QCloseEvent *) override;
    void reject() override;

private:
    QScrollArea *buildFieldsArea();
    QWidget *buildItemFields();
    QWidget *buildPageFields();
    QHBoxLayout *buildButtons();
    void connectItemFields();
    void connectPageFields();
    void showLoadStatus(const QString &problem);
    void changed();
    void refresh();      // sample pages, list and fields from the layout
    void syncFields();   // fields from the selection
    Item *selectedItem();
    void takeTypedNumbers();
    QRectF keptOnPaper(QRectF box) const;
    // Takes the proposed layout unless it puts something off the paper
    // that the current one does not; returns what it puts off then.
    QString takeLayout(const Layout &proposed);
    bool confirmClose();

    QString m_name;
    Layout m_layout;
    Document m_sample;
    double m_tableEnd = 0;
    Selection m_sel;
    bool m_dirty = false;
    bool m_syncing = false;
    bool m_closing = false;

    DesignerCanvas *m_canvas;
    QListWidget *m_list;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h, *m_fontSize, *m_offX, *m_offY, *m_paperW, *m_paperH;
    QLabel *m_hLabel;
    QCheckBox *m_bold, *m_wrap, *m_printBackground = nullptr;
    QComboBox *m_align, *m_orientation;
    QLineEdit *m_text;
    QLabel *m_status;
};

} // namespace Report
