/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "chartlegendcontrol.h"

#include <KChartAbstractDiagram>
#include <KChartLayoutItems>
#include <KChartLegend>

#include <QGridLayout>
#include <QMouseEvent>

ChartLegendControl::ChartLegendControl(KChart::Legend *legend, QObject *parent) : QObject(parent), m_legend(legend)
{
    legend->installEventFilter(this);
    // The chart draws its legend itself, where the legend's geometry says, and
    // the mouse meets the chart there, not the legend widget.
    if (QWidget *chart = legend->parentWidget()) {
        chart->installEventFilter(this);
    }
}

namespace {

/// The place among the legend's entries of the one whose text is @p text; -1 for none.
int entryWithText(const KChart::Legend *legend, const QString &text)
{
    for (uint entry = 0; entry < legend->datasetCount(); ++entry) {
        if (legend->text(entry) == text) {
            return int(entry);
        }
    }
    return -1;
}

/// The legend datasets (each diagram's datasets after the columns of the
/// diagrams before it) in the order the legend draws their entries.
QList<int> drawnDatasets(KChart::Legend *legend)
{
    // The legend numbers its texts as it draws them: diagram by diagram, each
    // one's shown datasets in the sort order, so a descending legend has them
    // the other way round from the model.
    QList<int> datasets;
    const bool descending = legend->sortOrder() == Qt::DescendingOrder;
    const KChart::DiagramList diagrams = legend->diagrams();
    for (KChart::AbstractDiagram *diagram : diagrams) {
        const int offset = int(legend->dataSetOffset(diagram));
        const int count = int(diagram->datasetLabels().size());
        for (int i = 0; i < count; ++i) {
            const int dataset = descending ? count - 1 - i : i;
            if (!diagram->isHidden(dataset) && !legend->datasetIsHidden(uint(dataset))) {
                datasets.append(offset + dataset);
            }
        }
    }
    return datasets;
}

} // namespace

int ChartLegendControl::datasetAt(const QPoint &position) const
{
    // The legend lays its entries out in a grid, one row per dataset: the
    // marker, maybe a line, and the text, whose words name the dataset.
    auto *grid = m_legend ? qobject_cast<QGridLayout *>(m_legend->layout()) : nullptr;
    if (!grid) {
        return -1;
    }
    // A legend rebuilt since it was drawn has its entries placed only now.
    grid->activate();
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem *item = grid->itemAt(i);
        const QRect geometry = item->geometry();
        if (position.y() < geometry.top() || position.y() > geometry.bottom()) {
            continue;
        }
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        for (int j = 0; j < grid->count(); ++j) {
            int otherRow = 0;
            grid->getItemPosition(j, &otherRow, &column, &rowSpan, &columnSpan);
            if (otherRow != row) {
                continue;
            }
            if (const auto *text = dynamic_cast<KChart::TextLayoutItem *>(grid->itemAt(j))) {
                const int entry = entryWithText(m_legend, text->text());
                if (entry >= 0) {
                    return drawnDatasets(m_legend).value(entry, -1);
                }
            }
        }
    }
    return -1;
}

QPoint ChartLegendControl::entryPosition(int dataset) const
{
    auto *grid = m_legend ? qobject_cast<QGridLayout *>(m_legend->layout()) : nullptr;
    if (!grid || dataset < 0) {
        return {-1, -1};
    }
    const int entry = int(drawnDatasets(m_legend).indexOf(dataset));
    if (entry < 0) {
        return {-1, -1};
    }
    grid->activate();
    const QString wanted = m_legend->text(uint(entry));
    for (int i = 0; i < grid->count(); ++i) {
        if (const auto *text = dynamic_cast<KChart::TextLayoutItem *>(grid->itemAt(i)); text && text->text() == wanted) {
            return text->geometry().center();
        }
    }
    return {-1, -1};
}

bool ChartLegendControl::eventFilter(QObject *watched, QEvent *event)
{
    // While the chart and its legend are being destroyed they still send
    // events here; none of those is one of ours, and the legend is not to be touched then.
    const QEvent::Type type = event->type();
    if ((type != QEvent::Resize && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !m_legend) {
        return false;
    }
    const bool onChart = watched == m_legend->parentWidget();
    if (watched != m_legend && !onChart) {
        return false;
    }
    if (onChart && event->type() == QEvent::Resize) {
        // The legend sizes its text by the chart's size, but only when it is
        // built: rebuilt, it does not change its rows under the mouse at the
        // next click, which rebuilds it too.
        m_legend->forceRebuild();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        QPoint position = mouse->position().toPoint();
        if (onChart) {
            // Only where the chart shows the legend.
            const QRect drawn = m_legend->geometry();
            if (m_legend->isHidden() && m_legend->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
                return false;
            }
            if (!drawn.contains(position)) {
                return false;
            }
            position -= drawn.topLeft();
        }
        const int dataset = datasetAt(position);
        if (dataset < 0) {
            return false;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            Q_EMIT entryClicked(dataset);
        } else {
            Q_EMIT entryDoubleClicked(dataset);
        }
        return true;
    }
    return false;
}
