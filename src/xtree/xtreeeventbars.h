/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef XTREEEVENTBARS_H
#define XTREEEVENTBARS_H

#include "xtreeevent.h"

#include <QList>
#include <QWidget>

/**
 * A small bar chart of the totals of an xtree file's events: the byte events
 * and the block events in groups of their own, each on its own scale, so that
 * a count is never drawn against sizes. Clicking a bar chooses its event.
 */
class XtreeEventBars : public QWidget
{
    Q_OBJECT
public:
    explicit XtreeEventBars(const QList<Massif::XtreeEvent> &events, QWidget *parent = nullptr);

    /// Marks the bar of event @p index, -1 for none.
    void setCurrentEvent(int index);
    int currentEvent() const
    {
        return m_current;
    }

    /// Where the bar of event @p index is drawn at its full length, in widget coordinates.
    QRect rowRect(int index) const;
    /// The bar of event @p index as drawn: as long as its total against the largest of its group.
    QRect barRect(int index) const;
    /// The text beside the bar of event @p index: its total in its unit.
    QString valueText(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void eventClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    /// A line of the chart: a group's heading (event -1) or an event's bar.
    struct Line
    {
        int event = -1;
        QString heading;
    };

    int lineHeight() const;
    int labelWidth() const;
    int valueWidth() const;
    int lineOf(int index) const;
    quint64 groupMaximum(Massif::XtreeEvent::Unit unit) const;

    QList<Massif::XtreeEvent> m_events;
    QList<Line> m_lines;
    int m_current = -1;
};

#endif
