#pragma once
// The status capsules of tables and detail panes: a short text on a tinted, fully rounded capsule.
#include "models/Enums.h"

#include <QColor>
#include <QLabel>

namespace vl {

class Badge : public QLabel {
    Q_OBJECT
public:
    Badge(const QString& text, const QColor& textColor, const QColor& fill, QWidget* parent = nullptr);
    void setColors(const QColor& textColor, const QColor& fill);
    QColor textColor() const { return textColor_; }
    QColor fillColor() const { return fill_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor textColor_;
    QColor fill_;
};

// "In Stock" green, "Low Stock" orange, "Out of Stock" red.
class StockBadge : public Badge {
    Q_OBJECT
public:
    explicit StockBadge(StockStatus status, QWidget* parent = nullptr);
    void setStatus(StockStatus status);
    StockStatus status() const { return status_; }

private:
    StockStatus status_;
};

class ArchivedBadge : public Badge {
    Q_OBJECT
public:
    explicit ArchivedBadge(QWidget* parent = nullptr);
};

class SampleBadge : public Badge {
    Q_OBJECT
public:
    explicit SampleBadge(QWidget* parent = nullptr);
};

// Any text in a colour of the caller's.
class TagBadge : public Badge {
    Q_OBJECT
public:
    TagBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);
};

} // namespace vl
