/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "charthover.h"

#include "chartoverlay.h"
#include "chartzoom.h"
#include "detailedcostmodel.h"
#include "filedata.h"
#include "formatting.h"
#include "labelpieces.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KLocalizedString>

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>

#include <algorithm>

namespace {
constexpr int CursorGap = 16;

QString shareText(quint64 part, quint64 whole)
{
    const double percent = whole ? 100.0 * double(part) / double(whole) : 0.0;
    return i18nc("@info share of the total cost", "%1 %", QLocale().toString(percent, 'f', 1));
}
} // namespace

ChartHover::ChartHover(QWidget *chart,
                       ChartZoom *zoom,
                       ChartOverlay *overlay,
                       const Massif::FileData *data,
                       const Massif::DetailedCostModel *detailed,
                       const QAbstractItemView *functions,
                       QObject *parent)
    : QObject(parent), m_chart(chart), m_zoom(zoom), m_overlay(overlay), m_data(data), m_detailed(detailed), m_functions(functions), m_panel(new QLabel(chart))
{
    m_panel->setObjectName(QStringLiteral("chartHoverPanel"));
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_panel->setTextFormat(Qt::RichText);
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::ToolTipBase);
    m_panel->setForegroundRole(QPalette::ToolTipText);
    m_panel->setMargin(4);
    m_panel->hide();
    overlay->keepBelow(m_panel);
    chart->setMouseTracking(true);
    chart->installEventFilter(this);
}

QLabel *ChartHover::panel() const
{
    return m_panel;
}

bool ChartHover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chart) {
        switch (event->type()) {
        case QEvent::MouseMove:
            showAt(static_cast<QMouseEvent *>(event)->position());
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            hide();
            break;
        case QEvent::ToolTip:
            // The panel says what the chart's tooltip would, and the tooltip
            // would cover it.
            return m_panel->isVisible();
        default:
            break;
        }
    }
    return false;
}

QString ChartHover::functionLine(const QModelIndex &segment, const Massif::SnapshotItem *snapshot) const
{
    // Every figure of the panel is the snapshot's: the function's cost as the
    // chart draws it there and its share of that snapshot's total.
    const int column = segment.column();
    const int row = int(m_data->snapshots().indexOf(snapshot));
    const quint64 cost = m_detailed->index(row, column + 1).data().toULongLong();
    const QString name = functionName(row, column).toHtmlEscaped();
    const QString costText = Massif::formatCost(cost).toHtmlEscaped();
    return i18nc("@info hover panel: function, cost, share", "%1: %2 (%3)", name, costText, shareText(cost, snapshot->cost()));
}

QString ChartHover::functionName(int row, int column) const
{
    QString name = m_detailed->headerData(column, Qt::Horizontal).toString();
    // The legend names a function by its location only where two read alike;
    // the panel always says where it is.
    if (const Massif::TreeLeafItem *node = m_detailed->modelItemAt(m_detailed->index(row, column)).first) {
        const QString location = QString::fromUtf8(Massif::splitLabelPieces(node->label()).location);
        if (!location.isEmpty() && !name.contains(location)) {
            name = i18nc("@info hover panel: function (location)", "%1 (%2)", name, location);
        }
    }
    return name;
}

void ChartHover::hide()
{
    m_panel->hide();
    m_overlay->clearLine();
}

void ChartHover::refresh()
{
    if (m_panel->isVisible()) {
        showAt(m_position);
    }
}

const Massif::SnapshotItem *ChartHover::nearestSnapshot(double time) const
{
    const QList<Massif::SnapshotItem *> snapshots = m_data->snapshots();
    if (snapshots.isEmpty()) {
        return nullptr;
    }
    const auto later = std::lower_bound(snapshots.cbegin(), snapshots.cend(), time, [](const Massif::SnapshotItem *snapshot, double t) {
        return snapshot->time() < t;
    });
    if (later == snapshots.cbegin()) {
        return *later;
    }
    if (later == snapshots.cend()) {
        return snapshots.constLast();
    }
    const Massif::SnapshotItem *before = *(later - 1);
    return time - before->time() <= (*later)->time() - time ? before : *later;
}

void ChartHover::setSuspended(bool suspended)
{
    m_suspended = suspended;
    if (suspended) {
        hide();
    }
}

void ChartHover::setCovering(const QList<const QWidget *> &widgets)
{
    m_covering = widgets;
}

void ChartHover::showAt(const QPointF &position)
{
    m_position = position;
    const QRectF area = m_zoom->plotArea();
    const bool covered = std::any_of(m_covering.cbegin(), m_covering.cend(), [this, &position](const QWidget *widget) {
        // A chart draws its legend itself, so the widget is shown unless hidden on purpose.
        const bool shown = !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
        return shown && QRectF(widget->geometry()).contains(position);
    });
    if (m_suspended || covered || !area.contains(position)) {
        hide();
        return;
    }
    const QPointF value = m_zoom->valueAt(position);
    const Massif::SnapshotItem *snapshot = nearestSnapshot(value.x());
    if (!snapshot) {
        hide();
        return;
    }
    // The function whose drawn area holds the mouse, as a click takes it.
    const QModelIndex hit = m_functions ? m_functions->indexAt(position.toPoint()) : QModelIndex();
    if (hit.isValid()) {
        // On the slope to a snapshot where the function holds nothing, the
        // panel tells of the snapshot at the slope's other end, whose cost the
        // area shows.
        const QList<Massif::SnapshotItem *> snapshots = m_data->snapshots();
        const auto costAt = [this, &hit](qsizetype row) {
            return m_detailed->index(int(row), hit.column() + 1).data().toULongLong();
        };
        const qsizetype row = snapshots.indexOf(snapshot);
        for (const int end : {hit.row(), hit.row() + 1}) {
            if (costAt(row) == 0 && end != row && end < snapshots.size() && costAt(end) > 0) {
                snapshot = snapshots.at(end);
                break;
            }
        }
    }
    const QString unit = m_data->timeUnit();
    // Times as the file writes them, without group separators.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QStringList lines;
    lines << i18nc("@info hover panel", "<b>Snapshot #%1</b> at %2 %3", snapshot->number(), locale.toString(snapshot->time(), 'g', 12), unit.toHtmlEscaped());
    lines << i18nc("@info hover panel", "Total: %1", Massif::formatCost(snapshot->cost()).toHtmlEscaped());
    // The total is heap and stacks; the allocator's overhead is told beside it, never in it.
    lines << i18nc("@info hover panel: the snapshot split up",
                   "Heap %1, extra heap %2, stacks %3",
                   Massif::formatCost(snapshot->memHeap()).toHtmlEscaped(),
                   Massif::formatCost(snapshot->memHeapExtra()).toHtmlEscaped(),
                   Massif::formatCost(snapshot->memStacks()).toHtmlEscaped());

    if (hit.isValid()) {
        lines << functionLine(hit, snapshot);
    }
    const QString text = lines.join(QLatin1String("<br/>"));
    if (text != m_panel->text()) {
        m_panel->setText(text);
        m_panel->adjustSize();
    }

    const double lineX = m_zoom->pixelAt(snapshot->time());
    m_overlay->setLine(lineX, area);

    // Beside the mouse, on the side where it fits.
    const QSize size = m_panel->size();
    QPoint topLeft = position.toPoint() + QPoint(CursorGap, CursorGap);
    if (topLeft.x() + size.width() > m_chart->width()) {
        topLeft.rx() = int(position.x()) - CursorGap - size.width();
    }
    if (topLeft.y() + size.height() > m_chart->height()) {
        topLeft.ry() = int(position.y()) - CursorGap - size.height();
    }
    m_panel->move(topLeft.x() < 0 ? 0 : topLeft.x(), topLeft.y() < 0 ? 0 : topLeft.y());
    m_panel->show();
    m_panel->raise();
}
