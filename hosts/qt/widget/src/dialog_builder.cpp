/*
 * Turns a control's dialog template into child widgets on a page, and draws the control's icon by
 * hand. The page's font is set first, because the size of a dialog unit comes from it. One pass
 * turns the item rectangles into pixels and finds the text that overflows most, a second widens
 * texts and shifts what stands to the right, and only then are the lasting widgets made. They are
 * children of the page, which owns them.
 */
#include "dialog_builder.hpp"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <limits>
#include <vector>

namespace pendraqt {

namespace {

// Dialog units: a horizontal unit is a quarter of the font's average
// character width, a vertical one an eighth of its height.
struct DialogUnits {
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        baseX = metrics.averageCharWidth();
        baseY = metrics.height();
    }
    // Adding half the divisor rounds to the nearest pixel: with an average character width of 7, 7
    // units give (49 + 2) / 4 = 12.
    int X(int units) const { return (units * baseX + 2) / 4; }
    int Y(int units) const { return (units * baseY + 4) / 8; }
    QRect Rect(const control::DialogRect& r) const {
        return {X(r.x), Y(r.y), X(r.width), Y(r.height)};
    }
    int baseX = 0;
    int baseY = 0;
};

} // namespace

void BuildDialogItems(const control::DialogTemplate& dialog, const QIcon& icon, QWidget& page,
                      QDialog* closes, DialogFields* fields,
                      const std::function<QString(int)>& fieldText) {
    if (!dialog.fontName.empty()) {
        QFont font(QString::fromStdString(dialog.fontName), dialog.fontPointSize);
        page.setFont(font);
    }
    const DialogUnits units(page.font());
    // A text wider in this font than the template allows widens the dialog,
    // pushing what stands to its right along, rather than being cut off.
    std::vector<QRect> rects;
    // The largest overflow sets both the push and the page's extra width. A text 100 pixels wide
    // at x 20 that needs 130 gives extra 30 and pushFrom 119, so a button at x 125 moves to 155.
    // With no overflow pushFrom stays at the largest int and nothing moves.
    int extra = 0;
    int pushFrom = std::numeric_limits<int>::max();
    for (const auto& item : dialog.items) {
        rects.push_back(units.Rect(item.rect));
        if (item.kind == control::DialogItem::Kind::Text) {
            // The temporary label is a child of the page so that it measures in the page's font;
            // it is gone again at the end of the statement.
            const int wanted = QLabel(QString::fromStdString(item.text), &page).sizeHint().width();
            const int excess = wanted - rects.back().width();
            if (excess > extra) {
                extra = excess;
                pushFrom = rects.back().right();
            }
        }
    }
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (dialog.items[i].kind == control::DialogItem::Kind::Text) {
            rects[i].setWidth(std::max(
                rects[i].width(),
                QLabel(QString::fromStdString(dialog.items[i].text), &page).sizeHint().width()));
        } else if (rects[i].left() >= pushFrom) {
            rects[i].translate(extra, 0);
        }
    }
    page.setFixedSize(units.X(dialog.width) + extra, units.Y(dialog.height));
    for (std::size_t i = 0; i < dialog.items.size(); ++i) {
        const auto& item = dialog.items[i];
        const QRect rect = rects[i];
        const QString text = QString::fromStdString(item.text);
        switch (item.kind) {
        case control::DialogItem::Kind::Icon: {
            auto* label = new QLabel(&page);
            const int side = std::max(16, std::min(rect.width(), rect.height()));
            label->setPixmap(icon.pixmap(side, side));
            label->setGeometry(rect.x(), rect.y(), side, side);
            break;
        }
        case control::DialogItem::Kind::Text: {
            auto* label = new QLabel(text, &page);
            label->setGeometry(rect);
            break;
        }
        case control::DialogItem::Kind::Edit: {
            auto* edit = new QLineEdit(fieldText ? fieldText(item.id) : text, &page);
            edit->setObjectName(QStringLiteral("field%1").arg(item.id));
            edit->setGeometry(rect);
            // The list only points at the fields; they live no longer than the page.
            if (fields != nullptr) {
                fields->emplace_back(item.id, edit);
            }
            break;
        }
        case control::DialogItem::Kind::Button: {
            auto* button = new QPushButton(text.isEmpty() ? QStringLiteral("OK") : text, &page);
            button->setGeometry(rect);
            // done(id) makes the button's id the result of the dialog's exec. Without a dialog to
            // close, the button is shown but not connected.
            if (closes != nullptr) {
                const int id = item.id;
                button->setDefault(id == control::kIdOk);
                QObject::connect(button, &QPushButton::clicked, closes,
                                 [closes, id] { closes->done(id); });
            }
            break;
        }
        }
    }
}

QIcon ControlIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(0xc8, 0xb4, 0x00), 1));
    painter.drawRect(4, 8, 18, 18);
    // The second square is the first moved by (6, -4); the four lines below join matching corners,
    // for example (22, 8) to (28, 4).
    painter.drawRect(10, 4, 18, 18);
    painter.drawLine(4, 8, 10, 4);
    painter.drawLine(22, 8, 28, 4);
    painter.drawLine(4, 26, 10, 22);
    painter.drawLine(22, 26, 28, 22);
    painter.setPen(QPen(Qt::red, 3));
    painter.drawLine(16, 16, 28, 6);
    painter.setPen(QPen(Qt::cyan, 3));
    painter.drawLine(16, 16, 8, 28);
    painter.end();
    return QIcon(pixmap);
}

} // namespace pendraqt
