/*
 * A report layout designer: a canvas on the left draws the layout's page scaled to fit, with
 * sample data rendered into it and outlines over every item, the detail list and the items below
 * the list; a side column lists those elements and shows fields for the selected one and for the
 * page. Mouse, arrow keys, list and fields all change the dialog's Layout the same way: copy it,
 * apply the change, and keep the copy through takeLayout() unless it adds a placement problem.
 * Each kept change goes through changed(), which marks the layout unsaved and calls refresh() to
 * render the sample again and reset every field. m_syncing is set while code writes to the fields,
 * so their change signals are not taken as edits. Closing commits typed numbers and asks about
 * unsaved changes.
 */
#include "platform/reportdesigner.h"

#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Report {

// Blank space kept on each side of the page and above it; zoom() leaves twice this on each axis.
static constexpr int kMargin = 10;    // pixels around the page
// The handle is drawn this size, but clicks count within an 11-pixel square, 2 pixels larger on
// each side.
static constexpr int kHandle = 7;     // size of the resize handle, pixels
// The sample list always shows this many rows, which also fixes m_tableEnd, where the items below
// the list are drawn.
static constexpr int kSampleRows = 3; // list rows shown while designing

// ---- canvas -----------------------------------------------------------------------

DesignerCanvas::DesignerCanvas(DesignerDialog *owner) : QWidget(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("canvas"));
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking lets mouseMoveEvent change the cursor over elements and the handle before any
    // button is pressed.
    setMinimumSize(360, 240); // the page is scaled into whatever room there is
    setMouseTracking(true);
}

// Pixels per millimetre that fit the whole page inside the margins, and never below 0.2. Example:
// a 400×300 canvas with an A4 portrait page (210×297 mm) gives min(380/210, 280/297) = min(1.81,
// 0.94) = 0.94.
double DesignerCanvas::zoom() const
{
    const QSizeF page = m_owner->layout().pageSize();
    return std::max(0.2, std::min((width() - 2 * kMargin) / page.width(), (height() - 2 * kMargin) / page.height()));
}

// The page is centred across the canvas and sits kMargin below its top edge.
QPointF DesignerCanvas::origin() const
{
    const QSizeF page = m_owner->layout().pageSize() * zoom();
    return QPointF((width() - page.width()) / 2, kMargin);
}

// toMm() and toWidget() invert each other; both use the current zoom, so they change whenever the
// canvas is resized.
QPointF DesignerCanvas::toMm(QPointF w) const { return (w - origin()) / zoom(); }

QPoint DesignerCanvas::toWidget(QPointF mm) const { return (origin() + mm * zoom()).toPoint(); }

// The element's box in millimetres on the page as drawn, with the layout's offset added. Items
// below the list are pushed down by the end of the sample list, and the list's box reaches down to
// that end. selectionBox() returns the stored box without these shifts.
QRectF DesignerCanvas::elementBox(Selection s) const
{
    const Layout &l = m_owner->layout();
    QRectF box;
    switch (s.kind) {
    case Selection::PageItem:
        box = l.items.value(s.index).box;
        break;
    case Selection::EndItem:
        box = l.endItems.value(s.index).box.translated(0, m_owner->sampleTableEnd());
        break;
    case Selection::Table:
        box = QRectF(l.table.pos, QSizeF(l.table.width(), m_owner->sampleTableEnd() - l.table.pos.y()));
        break;
    case Selection::None:
        return {};
    }
    return box.translated(l.offset);
}

// Hit test in millimetres, in the reverse of the order paintEvent draws the outlines: items below
// the list first, then page items from last to first, then the list. A page item lying over the
// list is therefore picked before the list.
Selection DesignerCanvas::elementAt(QPointF mm) const
{
    const Layout &l = m_owner->layout();
    for (int i = l.endItems.size() - 1; i >= 0; --i)
        if (elementBox({Selection::EndItem, i}).contains(mm))
            return {Selection::EndItem, i};
    for (int i = l.items.size() - 1; i >= 0; --i)
        if (elementBox({Selection::PageItem, i}).contains(mm))
            return {Selection::PageItem, i};
    if (l.table.present && elementBox({Selection::Table, 0}).contains(mm))
        return {Selection::Table, 0};
    return {};
}

void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Grey outside the page, then the paper in white, so the page's edges show at any zoom.
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    const Layout &l = m_owner->layout();
    const double z = zoom();
    const QPointF o = origin();
    const QRectF page(o, l.pageSize() * z);
    p.fillRect(page, Qt::white);
    p.save();
    p.translate(o);
    // After this scale one painter unit is a hundredth of a millimetre, and paintPage draws the
    // sample in those units from the page's top left.
    p.scale(z / 100.0, z / 100.0);
    paintPage(p, m_owner->sample(), 0, true);
    p.restore();

    // Dashed outlines in widget pixels; the selected element gets red, a thicker pen, the filled
    // resize square at its bottom-right and its name above it.
    auto drawBox = [&](Selection s, const QString &tip) {
        const QRectF b = elementBox(s);
        const QRectF r(o + b.topLeft() * z, b.size() * z);
        const bool selected = m_owner->selection() == s;
        QPen pen(selected ? QColor(220, 0, 0) : QColor(0, 90, 220), selected ? 2 : 1, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(selected ? QColor(255, 0, 0, 25) : QColor(0, 90, 220, 18));
        p.drawRect(r);
        if (selected) {
            p.fillRect(QRectF(r.right() - kHandle, r.bottom() - kHandle, kHandle, kHandle), QColor(220, 0, 0));
            QFont f = font();
            f.setPixelSize(11);
            p.setFont(f);
            p.setPen(QColor(220, 0, 0));
            p.drawText(QPointF(r.left(), r.top() - 2), tip);
        }
    };
    for (int i = 0; i < l.items.size(); ++i)
        drawBox({Selection::PageItem, i}, l.items[i].label.isEmpty() ? l.items[i].name : l.items[i].label);
    if (l.table.present)
        drawBox({Selection::Table, 0}, QStringLiteral("明细表"));
    for (int i = 0; i < l.endItems.size(); ++i)
        drawBox({Selection::EndItem, i}, l.endItems[i].label.isEmpty() ? l.endItems[i].name : l.endItems[i].label);
}

// A press checks the handle first, then the element under the cursor; a press on empty paper
// clears the selection.
void DesignerCanvas::mousePressEvent(QMouseEvent *e)
{
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF mm = toMm(e->position());
    // The handle of the selected element wins over whatever lies under it.
    const Selection cur = m_owner->selection();
    if (cur.kind != Selection::None) {
        const QRectF b = elementBox(cur);
        const QPointF corner = origin() + b.bottomRight() * zoom();
        // The handle's hit square spans from 9 pixels up and left of the corner to 2 pixels past
        // it.
        if (QRectF(corner - QPointF(kHandle + 2, kHandle + 2), QSizeF(kHandle + 4, kHandle + 4)).contains(e->position())) {
            m_drag = Drag::Resize;
            m_dragStart = mm;
            // The drag remembers the press point in millimetres and the stored box; each move then
            // applies the whole offset from the press to that box, so rounding does not add up
            // over many moves.
            m_startBox = m_owner->selectionBox();
            return;
        }
    }
    // select() runs before the drag starts, so m_startBox is the box of the element just picked.
    const Selection s = elementAt(mm);
    m_owner->select(s);
    if (s.kind != Selection::None) {
        m_drag = Drag::Move;
        m_dragStart = mm;
        m_startBox = m_owner->selectionBox();
    }
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *e)
{
    const QPointF mm = toMm(e->position());
    // Without a drag only the cursor changes: a diagonal arrow over the handle, a four-way arrow
    // over an element, else the normal arrow.
    if (m_drag == Drag::None) {
        const Selection cur = m_owner->selection();
        bool onHandle = false;
        if (cur.kind != Selection::None) {
            const QPointF corner = origin() + elementBox(cur).bottomRight() * zoom();
            onHandle = QRectF(corner - QPointF(kHandle + 2, kHandle + 2), QSizeF(kHandle + 4, kHandle + 4))
                           .contains(e->position());
        }
        setCursor(onHandle ? Qt::SizeFDiagCursor : elementAt(mm).kind != Selection::None ? Qt::SizeAllCursor
                                                                                           : Qt::ArrowCursor);
        return;
    }
    const QPointF d = mm - m_dragStart;
    // Positions and sizes snap to 0.1 mm; for example a left edge of 20.0 dragged by 3.27 mm
    // becomes 23.3.
    auto snap = [](double v) { return std::round(v * 10) / 10; };
    QRectF b = m_startBox;
    if (m_drag == Drag::Move)
        b.moveTopLeft(QPointF(snap(b.left() + d.x()), snap(b.top() + d.y())));
    else
        b.setSize(QSizeF(std::max(2.0, snap(b.width() + d.x())), std::max(2.0, snap(b.height() + d.y()))));
    if (m_drag == Drag::Resize && m_owner->selection().kind == Selection::Table)
        b.setHeight(m_startBox.height()); // the list's height follows its rows
    // placeSelection() keeps the box on the paper and refuses new placement problems, so the
    // element can stop short of the pointer.
    m_owner->placeSelection(b);
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *) { m_drag = Drag::None; }

void DesignerCanvas::keyPressEvent(QKeyEvent *e)
{
    double dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    // Keys other than the arrows go to QWidget, so the dialog still gets keys such as Esc.
    default: QWidget::keyPressEvent(e); return;
    }
    // Arrows move by 0.5 mm, with Ctrl by 0.1 mm; Shift resizes instead.
    const double step = e->modifiers() & Qt::ControlModifier ? 0.1 : 0.5;
    // Both calls go through placeSelection(), so keyed moves are kept on the paper as drags are.
    if (e->modifiers() & Qt::ShiftModifier)
        m_owner->resizeSelection(dx * step, dy * step);
    else
        m_owner->moveSelection(dx * step, dy * step);
}

// ---- dialog ---------------------------------------------------------------------------

static QDoubleSpinBox *mmSpin(QWidget *parent, const char *name, double lo, double hi, const QString &suffix = QStringLiteral(" mm"))
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setDecimals(2); // as the layout keeps them
    s->setSingleStep(0.5);
    s->setSuffix(suffix);
    // Without keyboard tracking, valueChanged comes only on Enter, leaving the box or stepping, so
    // a half-typed number never moves an element.
    s->setKeyboardTracking(false);
    return s;
}

DesignerDialog::DesignerDialog(const QString &layoutName, QWidget *parent) : QDialog(parent), m_name(layoutName)
{
    setObjectName(QStringLiteral("DesignerDialog"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    QString problem;
    // A designed layout that cannot be used leaves its reason in `problem`, which showLoadStatus()
    // shows once the dialog is built.
    m_layout = Layouts::load(layoutName, &problem);
    setWindowTitle(QStringLiteral("设计报表 - ") + m_layout.title);

    m_canvas = new DesignerCanvas(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstItems"));
    m_list->setMinimumWidth(230);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);

    // On a low screen the list and the fields scroll; the buttons stay in view.
    auto *side = new QVBoxLayout;
    side->addWidget(buildFieldsArea(), 1);
    side->addLayout(buildButtons());
    side->addWidget(m_status);
    auto *h = new QHBoxLayout(this);
    h->addWidget(m_canvas, 1);
    h->addLayout(side);

    // The signals are connected before refresh() fills the fields; refresh() sets m_syncing so
    // that first fill is not taken as edits.
    connectItemFields();
    connectPageFields();

    const QSizeF page = m_layout.pageSize();
    // A landscape page asks for a wider window, and the screen limits both sizes.
    resize(FormLook::fittedToScreen(this, page.width() > page.height() ? QSize(1380, 800) : QSize(1000, 900)));
    FormLook::centreOverOpener(this);
    refresh();
    showLoadStatus(problem);
    m_canvas->setFocus();
}

// The list of items with the fields of the selected item and of the page.
QScrollArea *DesignerDialog::buildFieldsArea()
{
    auto *fields = new QWidget;
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("项目："), fields));
    column->addWidget(m_list, 1);
    column->addWidget(buildItemFields());
    column->addWidget(buildPageFields());

    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("fieldsArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(fields);
    // The area is at least as wide as its content plus a vertical scroll bar, so a low screen
    // never needs a horizontal bar.
    area->setMinimumWidth(fields->sizeHint().width() + area->verticalScrollBar()->sizeHint().width());
    return area;
}

// The fields of the selected item: box, font, alignment, wrapping, text.
QWidget *DesignerDialog::buildItemFields()
{
    auto *itemBox = new QGroupBox(QStringLiteral("选中的项目"), this);
    auto *itemForm = new QFormLayout(itemBox);
    m_x = mmSpin(this, "spnX", -100, 1000);
    m_y = mmSpin(this, "spnY", -100, 1000);
    m_w = mmSpin(this, "spnW", 2, 1000);
    m_h = mmSpin(this, "spnH", 2, 1000);
    m_fontSize = mmSpin(this, "spnFontSize", kMinFontSize, kMaxFontSize, QStringLiteral(" 磅"));
    m_bold = new QCheckBox(QStringLiteral("粗体"), this);
    m_bold->setObjectName(QStringLiteral("chkBold"));
    m_wrap = new QCheckBox(QStringLiteral("自动换行"), this);
    m_wrap->setObjectName(QStringLiteral("chkWrap"));
    m_align = new QComboBox(this);
    m_align->setObjectName(QStringLiteral("cmbAlign"));
    m_align->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("edtText"));
    // The height row's label is kept, since syncFields() renames it to row height when the list is
    // selected.
    m_hLabel = new QLabel(QStringLiteral("高："), this);
    itemForm->addRow(QStringLiteral("左："), m_x);
    itemForm->addRow(QStringLiteral("上："), m_y);
    itemForm->addRow(QStringLiteral("宽："), m_w);
    itemForm->addRow(m_hLabel, m_h);
    itemForm->addRow(QStringLiteral("字号："), m_fontSize);
    itemForm->addRow(QString(), m_bold);
    itemForm->addRow(QStringLiteral("对齐："), m_align);
    itemForm->addRow(QString(), m_wrap);
    itemForm->addRow(QStringLiteral("文字："), m_text);
    return itemBox;
}

// The fields of the whole page: offset, paper, orientation, the picture.
QWidget *DesignerDialog::buildPageFields()
{
    auto *pageBox = new QGroupBox(QStringLiteral("整页"), this);
    auto *pageForm = new QFormLayout(pageBox);
    m_offX = mmSpin(this, "spnOffsetX", -50, 50);
    m_offY = mmSpin(this, "spnOffsetY", -50, 50);
    m_paperW = mmSpin(this, "spnPaperWidth", 50, 1000);
    m_paperH = mmSpin(this, "spnPaperHeight", 50, 1000);
    m_orientation = new QComboBox(this);
    m_orientation->setObjectName(QStringLiteral("cmbOrientation"));
    m_orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    pageForm->addRow(QStringLiteral("向右偏移："), m_offX);
    pageForm->addRow(QStringLiteral("向下偏移："), m_offY);
    pageForm->addRow(QStringLiteral("纸宽："), m_paperW);
    pageForm->addRow(QStringLiteral("纸高："), m_paperH);
    pageForm->addRow(QStringLiteral("方向："), m_orientation);
    // The picture checkbox exists only when the layout has a background; otherwise
    // m_printBackground stays empty, and connectPageFields() and refresh() check for that.
    if (!m_layout.background.isEmpty()) {
        m_printBackground = new QCheckBox(QStringLiteral("打印底图（用空白纸时）"), this);
        m_printBackground->setObjectName(QStringLiteral("chkPrintBackground"));
        pageForm->addRow(QString(), m_printBackground);
    }
    return pageBox;
}

// 保存, 恢复默认 and 关闭, wired to what they do.
QHBoxLayout *DesignerDialog::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    auto *btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    auto *btnReset = new QPushButton(QStringLiteral("恢复默认"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    auto *btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (auto *b : {btnSave, btnReset, btnClose}) {
        // No button becomes the default, so Enter in a number box commits the number without
        // pressing 保存.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(btnSave, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(btnReset, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // Only after the clerk agrees are the designed layout deleted and the shipped one
            // loaded.
            if (Dialogs::ask(this, QStringLiteral("恢复为程序自带的报表格式吗？您设计的格式将被删除。")))
                resetToShipped();
        });
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    return buttons;
}

// The list and the fields of the selected item change the layout.
void DesignerDialog::connectItemFields()
{
    // Rows carry "kind:index" as user data, written by refresh(); refresh() and syncFields()
    // change the current row while m_syncing is set, and those changes are ignored here.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_syncing || row < 0)
            return;
        const QStringList key = m_list->item(row)->data(Qt::UserRole).toString().split(QLatin1Char(':'));
        select({Selection::Kind(key[0].toInt()), key[1].toInt()});
    });
    // Each box changes its own value only: the others show it rounded.
    auto boxChanged = [this](void (QRectF::*set)(qreal)) {
        // Takes a QRectF setter and returns a handler that changes that one side of the stored
        // box. setSelectionBox() refuses a placement problem with a message but, unlike dragging,
        // does not pull the box back onto the paper.
        return [this, set](double v) {
            if (m_syncing || m_sel.kind == Selection::None)
                return;
            QRectF box = selectionBox();
            (box.*set)(v);
            setSelectionBox(box);
        };
    };
    connect(m_x, &QDoubleSpinBox::valueChanged, this, boxChanged(&QRectF::moveLeft));
    connect(m_y, &QDoubleSpinBox::valueChanged, this, boxChanged(&QRectF::moveTop));
    connect(m_w, &QDoubleSpinBox::valueChanged, this, boxChanged(&QRectF::setWidth));
    connect(m_h, &QDoubleSpinBox::valueChanged, this, boxChanged(&QRectF::setHeight));
    connect(m_fontSize, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_syncing)
            setFontSize(v);
    });
    connect(m_align, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_syncing)
            setAlignment(HAlign(i));
    });
    connect(m_bold, &QCheckBox::toggled, this, [this](bool on) {
        if (Item *it = selectedItem(); it && !m_syncing) {
            it->font.bold = on;
            changed();
        }
    });
    connect(m_wrap, &QCheckBox::toggled, this, [this](bool on) {
        if (Item *it = selectedItem(); it && !m_syncing) {
            it->wrap = on;
            changed();
        }
    });
    // textEdited comes only from typing, not from setText() in syncFields(), so no m_syncing check
    // is needed; only literal text items, with no field, take text.
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (Item *it = selectedItem(); it && it->field.isEmpty()) {
            it->text = t;
            changed();
        }
    });
}

// The page fields change the whole page.
void DesignerDialog::connectPageFields()
{
    // Each field changes its own value only.
    // A paper that leaves an item off it is refused, saying which.
    auto pageChanged = [this](auto set) {
        // Generic over the value type, so one wrapper serves the double, int and bool fields; each
        // setter changes one member of a copy of the layout.
        return [this, set](auto value) {
            if (m_syncing)
                return;
            Layout proposed = m_layout;
            set(proposed, value);
            if (const QString problem = takeLayout(proposed); !problem.isEmpty()) {
                // A refused page change puts the fields back to the layout kept.
                refresh(); // the fields show the paper kept
                Dialogs::message(this, problem + QStringLiteral("\n纸张没有改变。"), Dialogs::Icon::Warning);
            }
        };
    };
    connect(m_offX, &QDoubleSpinBox::valueChanged, this,
            pageChanged([](Layout &l, double v) { l.offset.setX(v); }));
    connect(m_offY, &QDoubleSpinBox::valueChanged, this,
            pageChanged([](Layout &l, double v) { l.offset.setY(v); }));
    connect(m_paperW, &QDoubleSpinBox::valueChanged, this,
            pageChanged([](Layout &l, double v) { l.paper.setWidth(v); }));
    connect(m_paperH, &QDoubleSpinBox::valueChanged, this,
            pageChanged([](Layout &l, double v) { l.paper.setHeight(v); }));
    connect(m_orientation, &QComboBox::currentIndexChanged, this,
            pageChanged([](Layout &l, int i) { l.landscape = i == 1; }));
    if (m_printBackground)
        connect(m_printBackground, &QCheckBox::toggled, this,
                pageChanged([](Layout &l, bool on) { l.printBackground = on; }));
}

// Which layout is being designed, or why the designed one was not used.
void DesignerDialog::showLoadStatus(const QString &problem)
{
    if (!problem.isEmpty())
        m_status->setText(problem);
    else if (Layouts::isDesigned(m_name))
        m_status->setText(QStringLiteral("使用已设计的格式。"));
    else
        m_status->setText(QStringLiteral("使用程序自带的格式。"));
}

// Returns a pointer into m_layout, for page items and items below the list only; the list gives
// none. It must not be kept across anything that replaces m_layout, such as takeLayout().
Item *DesignerDialog::selectedItem()
{
    if (m_sel.kind == Selection::PageItem && m_sel.index < m_layout.items.size())
        return &m_layout.items[m_sel.index];
    if (m_sel.kind == Selection::EndItem && m_sel.index < m_layout.endItems.size())
        return &m_layout.endItems[m_sel.index];
    return nullptr;
}

void DesignerDialog::refresh()
{
    // Sample data: each field shows its label, so the designer sees what goes where.
    Data data;
    // Each field shows its label, or its own name when the label is empty.
    auto addFields = [&](const QList<Item> &items) {
        for (const auto &i : items)
            if (!i.field.isEmpty())
                data.fields.insert(i.field, i.label.isEmpty() ? i.field : i.label);
    };
    addFields(m_layout.items);
    addFields(m_layout.endItems);
    if (m_layout.table.present) {
        for (int r = 0; r < kSampleRows; ++r) {
            QVariantMap row;
            for (const auto &c : m_layout.table.columns)
                row.insert(c.field, c.format.isEmpty() ? QVariant(r + 1) : QVariant(100.0 * (r + 1)));
            data.rows.append(row);
        }
        const Table &t = m_layout.table;
        // Where the sample list ends: top, plus title rows, plus the sample rows and a totals row
        // if there is one, each a row high. Example: top 50 mm, 2 title levels of 6 mm, rows 5 mm,
        // totals on: 50 + 12 + 4 × 5 = 82 mm.
        m_tableEnd = t.pos.y() + t.titleLevels() * t.titleRowHeight + (kSampleRows + (t.totals ? 1 : 0)) * t.rowHeight;
    }
    Layout shown = m_layout;
    shown.endItems.clear(); // the designer draws them after the sample list itself
    m_sample = Report::render(shown, data);
    if (!m_layout.endItems.isEmpty()) {
        // Items below the list are rendered as page items of a second layout with no list, moved
        // down to m_tableEnd, and their texts and frames are added to the first page of the
        // sample.
        Layout ends = m_layout;
        ends.items = m_layout.endItems;
        for (auto &i : ends.items)
            i.box.translate(0, m_tableEnd);
        ends.table.present = false;
        ends.endItems.clear();
        const Document d = Report::render(ends, data);
        m_sample.pages[0].texts += d.pages[0].texts;
        m_sample.pages[0].frames += d.pages[0].frames;
    }

    // The list and page fields are refilled under m_syncing; syncFields() then sets the item
    // fields and the current row under its own guard.
    m_syncing = true;
    m_list->clear();
    auto addRow = [this](const QString &text, Selection s) {
        auto *row = new QListWidgetItem(text, m_list);
        row->setData(Qt::UserRole, QStringLiteral("%1:%2").arg(int(s.kind)).arg(s.index));
    };
    for (int i = 0; i < m_layout.items.size(); ++i) {
        const Item &it = m_layout.items[i];
        // Literal text items show 文字： and their text; field items show their label and the field
        // in brackets.
        addRow(it.field.isEmpty() ? QStringLiteral("文字：") + it.text : it.label + QStringLiteral(" [") + it.field + ']',
               {Selection::PageItem, i});
    }
    if (m_layout.table.present)
        addRow(QStringLiteral("明细表"), {Selection::Table, 0});
    for (int i = 0; i < m_layout.endItems.size(); ++i) {
        const Item &it = m_layout.endItems[i];
        addRow(it.field.isEmpty() ? QStringLiteral("文字：") + it.text : it.label + QStringLiteral(" [") + it.field + ']',
               {Selection::EndItem, i});
    }
    m_offX->setValue(m_layout.offset.x());
    m_offY->setValue(m_layout.offset.y());
    m_paperW->setValue(m_layout.paper.width());
    m_paperH->setValue(m_layout.paper.height());
    m_orientation->setCurrentIndex(m_layout.landscape ? 1 : 0);
    if (m_printBackground)
        m_printBackground->setChecked(m_layout.printBackground);
    m_syncing = false;
    syncFields();
    m_canvas->update();
}

void DesignerDialog::syncFields()
{
    m_syncing = true;
    const bool any = m_sel.kind != Selection::None;
    const Item *it = selectedItem();
    const bool table = m_sel.kind == Selection::Table;
    // The box and font size fields serve items and the list alike; bold, alignment and wrapping
    // serve items only, and text serves only items without a field.
    for (QWidget *w : std::initializer_list<QWidget *>{m_x, m_y, m_w, m_h, m_fontSize})
        w->setEnabled(any);
    m_bold->setEnabled(it);
    m_wrap->setEnabled(it);
    m_align->setEnabled(it);
    m_text->setEnabled(it && it->field.isEmpty());
    m_hLabel->setText(table ? QStringLiteral("行高：") : QStringLiteral("高："));
    // For the list, the height box shows the row height, since selectionBox() gives the list its
    // row height as height.
    const QRectF b = selectionBox();
    m_x->setValue(b.x());
    m_y->setValue(b.y());
    m_w->setValue(b.width());
    m_h->setValue(b.height());
    if (it) {
        m_fontSize->setValue(it->font.size);
        m_bold->setChecked(it->font.bold);
        m_wrap->setChecked(it->wrap);
        m_align->setCurrentIndex(int(it->align));
        // Unchanged while it is typed into, so its cursor stays.
        if (const QString text = it->field.isEmpty() ? it->text : QString(); m_text->text() != text)
            m_text->setText(text);
    } else if (table) {
        m_fontSize->setValue(m_layout.table.font.size);
        m_text->clear();
    } else {
        m_text->clear();
    }
    // The list row whose "kind:index" matches the selection becomes current; with nothing selected
    // no row is current.
    for (int r = 0; r < m_list->count(); ++r)
        if (m_list->item(r)->data(Qt::UserRole).toString() == QStringLiteral("%1:%2").arg(int(m_sel.kind)).arg(m_sel.index))
            m_list->setCurrentRow(r);
    if (!any)
        m_list->setCurrentRow(-1);
    m_syncing = false;
}

void DesignerDialog::select(Selection s)
{
    m_sel = s;
    syncFields();
    m_canvas->update();
}

// Looks among page items, then among items below the list, by name; "table" names the list if
// there is one, and any other name clears the selection.
void DesignerDialog::selectItem(const QString &name)
{
    for (int i = 0; i < m_layout.items.size(); ++i)
        if (m_layout.items[i].name == name)
            return select({Selection::PageItem, i});
    for (int i = 0; i < m_layout.endItems.size(); ++i)
        if (m_layout.endItems[i].name == name)
            return select({Selection::EndItem, i});
    if (name == QLatin1String("table") && m_layout.table.present)
        return select({Selection::Table, 0});
    select({});
}

QRectF DesignerDialog::selectionBox() const
{
    switch (m_sel.kind) {
    // value() yields a default Item, and so an empty box, for an index out of range.
    case Selection::PageItem: return m_layout.items.value(m_sel.index).box;
    case Selection::EndItem: return m_layout.endItems.value(m_sel.index).box;
    case Selection::Table: return QRectF(m_layout.table.pos, QSizeF(m_layout.table.width(), m_layout.table.rowHeight));
    case Selection::None: break;
    }
    return {};
}

// Gives the selected element of `layout` the box (for the list: its place,
// width and row height). False when nothing is selected.
static bool applyBox(Layout &layout, Selection sel, const QRectF &box)
{
    // No box is kept smaller than 2 mm either way.
    const QSizeF size(std::max(2.0, box.width()), std::max(2.0, box.height()));
    switch (sel.kind) {
    case Selection::PageItem:
        layout.items[sel.index].box = QRectF(box.topLeft(), size);
        return true;
    case Selection::EndItem:
        layout.endItems[sel.index].box = QRectF(box.topLeft(), size);
        return true;
    case Selection::Table: {
        // The list's bottom line stays: moved down, it holds fewer rows a page.
        Table &t = layout.table;
        t.pos = box.topLeft();
        // Widening the list widens its columns in proportion.
        const double factor = std::max(20.0, box.width()) / t.width();
        if (std::fabs(factor - 1) > 1e-6)
            for (auto &c : t.columns)
                c.width *= factor;
        t.rowHeight = std::max(3.0, box.height());
        return true;
    }
    case Selection::None:
        break;
    }
    return false;
}

QString DesignerDialog::takeLayout(const Layout &proposed)
{
    // Only problems the current layout does not already have refuse the change, so a layout loaded
    // with a problem can still be edited; the first new problem is returned.
    const QStringList before = m_layout.placementProblems();
    for (const QString &problem : proposed.placementProblems())
        if (!before.contains(problem))
            return problem;
    m_layout = proposed;
    changed();
    return QString();
}

bool DesignerDialog::setSelectionBox(const QRectF &box)
{
    // Works on a copy, so a refused box leaves m_layout untouched.
    Layout proposed = m_layout;
    if (!applyBox(proposed, m_sel, box))
        return false;
    if (const QString problem = takeLayout(proposed); !problem.isEmpty()) {
        syncFields(); // the boxes show the place kept
        Dialogs::message(this, problem + QStringLiteral("\n位置没有改变。"), Dialogs::Icon::Warning);
        return false;
    }
    return true;
}

// The box moved in as far as the paper lets it go.
QRectF DesignerDialog::keptOnPaper(QRectF box) const
{
    // The lowest place allowed depends on the kind: the page height for page items, Layout's limit
    // below the list, counted from the list's top, for items below the list, and the list's row
    // limit less its title rows for the list.
    const QSizeF page = m_layout.pageSize();
    double bottom = page.height();
    if (m_sel.kind == Selection::EndItem)
        bottom = m_layout.belowListLimit() - m_layout.table.pos.y();
    else if (m_sel.kind == Selection::Table)
        bottom = m_layout.listRowsLimit() - m_layout.table.titleLevels() * m_layout.table.titleRowHeight;
    // The size is limited first, so the upper bounds given to std::clamp below are never below
    // zero. Example: a 50 mm wide box at left 180 mm on a 210 mm page moves to 160 mm.
    box.setWidth(std::min(box.width(), page.width()));
    box.setHeight(std::min(box.height(), std::max(2.0, bottom)));
    box.moveLeft(std::clamp(box.left(), 0.0, page.width() - box.width()));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, bottom - box.height())));
    return box;
}

void DesignerDialog::placeSelection(const QRectF &box)
{
    Layout proposed = m_layout;
    if (!applyBox(proposed, m_sel, keptOnPaper(box)))
        return;
    // A refusal only shows in the status line, not as a message box, so a drag can go on past the
    // refused place.
    if (const QString problem = takeLayout(proposed); !problem.isEmpty())
        m_status->setText(problem);
}

void DesignerDialog::moveSelection(double dx, double dy)
{
    placeSelection(selectionBox().translated(dx, dy));
}

void DesignerDialog::resizeSelection(double dw, double dh)
{
    QRectF b = selectionBox();
    // Shift with the arrows adds to width and height; for the list the height is its row height.
    b.setSize(b.size() + QSizeF(dw, dh));
    placeSelection(b);
}

void DesignerDialog::setFontSize(double size)
{
    size = boundedFontSize(size);
    if (Item *it = selectedItem())
        it->font.size = size;
    else if (m_sel.kind == Selection::Table) {
        // The list's title font follows its body font in proportion: body 10 → 12 pt is 1.2, so a
        // 12 pt title becomes 14.4 pt, within the allowed sizes.
        const double ratio = size / m_layout.table.font.size;
        m_layout.table.font.size = size;
        m_layout.table.titleFont.size = boundedFontSize(m_layout.table.titleFont.size * ratio);
    } else
        return;
    changed();
}

void DesignerDialog::setAlignment(HAlign align)
{
    if (Item *it = selectedItem()) {
        it->align = align;
        changed();
    }
}

void DesignerDialog::changed()
{
    m_dirty = true;
    m_status->setText(QStringLiteral("已修改，尚未保存。"));
    // Every edit renders the sample again and refills all fields.
    refresh();
}

bool DesignerDialog::save()
{
    // The layout is saved under the name it was opened with.
    m_layout.name = m_name;
    Layouts::save(m_layout);
    m_dirty = false;
    m_status->setText(QStringLiteral("已保存：") + Layouts::userFile(m_name));
    return true;
}

void DesignerDialog::resetToShipped()
{
    Layouts::reset(m_name);
    m_layout = Layouts::shipped(m_name);
    // The selection is cleared, since its index may not exist in the shipped layout.
    m_sel = {};
    m_dirty = false;
    refresh();
    m_status->setText(QStringLiteral("已恢复为程序自带的格式。"));
}

// A number typed into a box counts once Enter is pressed or the box is left;
// closing takes it too, so that it is saved or asked about, not lost.
void DesignerDialog::takeTypedNumbers()
{
    for (QDoubleSpinBox *box : {m_x, m_y, m_w, m_h, m_fontSize, m_offX, m_offY, m_paperW, m_paperH})
        box->interpretText();
}

bool DesignerDialog::confirmClose()
{
    // Committing the typed numbers comes before the dirty check, as a committed number can be the
    // only change.
    takeTypedNumbers();
    if (!m_dirty)
        return true;
    switch (Dialogs::askSave(this, QStringLiteral("报表格式已修改，是否保存？"))) {
    case Dialogs::Answer::Ok:
        // The dialog closes only when the save succeeds.
        return guarded([this] { save(); }); // a failed save keeps the designer open
    case Dialogs::Answer::Discard:
        return true;
    case Dialogs::Answer::Cancel:
        break;
    }
    return false;
}

void DesignerDialog::closeEvent(QCloseEvent *e)
{
    // m_closing stays set once a close is allowed, so a close that passes through both
    // closeEvent() and reject() asks only once.
    if (m_closing || confirmClose()) {
        m_closing = true;
        QDialog::closeEvent(e);
    } else {
        e->ignore();
    }
}

// Esc comes here rather than to closeEvent(); without an allowed close the dialog simply stays
// open.
void DesignerDialog::reject()
{
    if (m_closing || confirmClose()) {
        m_closing = true;
        QDialog::reject();
    }
}

} // namespace Report
