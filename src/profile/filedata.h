/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_FILEDATA_H
#define MASSIF_FILEDATA_H

#include <QList>
#include <QObject>
#include <QString>

#include "xtreeevent.h"

#include <memory>
#include <vector>

namespace Massif {

class SnapshotItem;
class TreeStorage;
struct CallgrindXtree;
struct FunctionRanking;
struct GrowthAnalysis;

/**
 * One parsed massif file: its header values and its snapshots in file order.
 * Built by the parser only and read-only afterwards.
 */
class FileData : public QObject
{
    Q_OBJECT
public:
    explicit FileData(QObject *parent = nullptr);
    ~FileData() override;

    QString command() const
    {
        return m_command;
    }
    void setCommand(const QString &command)
    {
        m_command = command;
    }

    QString description() const
    {
        return m_description;
    }
    void setDescription(const QString &description)
    {
        m_description = description;
    }

    QString timeUnit() const
    {
        return m_timeUnit;
    }
    void setTimeUnit(const QString &unit)
    {
        m_timeUnit = unit;
    }

    QList<SnapshotItem *> snapshots() const
    {
        return m_snapshots;
    }
    /// Appends the snapshot and takes ownership of it.
    void addSnapshot(SnapshotItem *snapshot)
    {
        m_snapshots.append(snapshot);
    }

    /// The snapshot of the highest cost (heap and stacks) of the whole file, whether or not it has a heap tree.
    SnapshotItem *peak() const
    {
        return m_peak;
    }
    void setPeak(SnapshotItem *peak)
    {
        m_peak = peak;
    }

    /// The snapshot massif marked as its peak, if any; a program that only grows has none.
    SnapshotItem *markedPeak() const
    {
        return m_markedPeak;
    }
    void setMarkedPeak(SnapshotItem *snapshot)
    {
        m_markedPeak = snapshot;
    }

    /**
     * The snapshot whose heap tree stands for the peak: the peak itself when it has a tree,
     * otherwise the largest snapshot that has one. Null when no snapshot has a tree.
     */
    SnapshotItem *peakTree() const
    {
        return m_peakTree;
    }
    void setPeakTree(SnapshotItem *snapshot)
    {
        m_peakTree = snapshot;
    }

    /// What the user should know about the file although it loaded, such as an early end; empty for a sound file.
    QString warning() const
    {
        return m_warning;
    }
    void setWarning(const QString &warning)
    {
        m_warning = warning;
    }

    /**
     * For valgrind's xtree memory file (--xtree-memory) in massif's form: its events, one for each
     * snapshot in the same order, each snapshot's tree measuring its event. Empty for a massif run.
     * Such a file has no time: peak() and peakTree() are the curB event's snapshot (the first one
     * without it), markedPeak() is null and no growth is judged (see recogniseXtreeForm()).
     */
    QList<XtreeEvent> xtreeEvents() const
    {
        return m_xtreeEvents;
    }
    void setXtreeEvents(const QList<XtreeEvent> &events)
    {
        m_xtreeEvents = events;
    }
    bool isXtree() const
    {
        return !m_xtreeEvents.isEmpty();
    }

    /**
     * For valgrind's xtree memory file in callgrind's form: its events, functions and calls;
     * the file then has no snapshots. Null for any other file.
     */
    const CallgrindXtree *callgrindXtree() const
    {
        return m_callgrindXtree.get();
    }
    void setCallgrindXtree(std::unique_ptr<const CallgrindXtree> xtree);

    /// The ranking of the file's functions, when worked out ahead of the views that show it; null otherwise.
    const FunctionRanking *functionRanking() const
    {
        return m_functionRanking.get();
    }
    void setFunctionRanking(std::unique_ptr<const FunctionRanking> ranking);

    /// The growth suspects over the whole file, when worked out ahead of the views that show them; null otherwise.
    const GrowthAnalysis *growthAnalysis() const
    {
        return m_growthAnalysis.get();
    }
    void setGrowthAnalysis(std::unique_ptr<const GrowthAnalysis> analysis);

    /// Keeps the storage of heap tree nodes for as long as the file lives; the snapshots go first.
    void addTreeStorage(std::unique_ptr<TreeStorage> storage);

    /// Hands the snapshots and their storages over to another file, which joins pieces parsed apart.
    QList<SnapshotItem *> takeSnapshots();
    std::vector<std::unique_ptr<TreeStorage>> takeTreeStorages();

private:
    QString m_command;
    QString m_description;
    QString m_timeUnit;
    QList<SnapshotItem *> m_snapshots;
    SnapshotItem *m_peak = nullptr;
    SnapshotItem *m_markedPeak = nullptr;
    SnapshotItem *m_peakTree = nullptr;
    std::vector<std::unique_ptr<TreeStorage>> m_treeStorages;
    QString m_warning;
    QList<XtreeEvent> m_xtreeEvents;
    std::unique_ptr<const CallgrindXtree> m_callgrindXtree;
    std::unique_ptr<const FunctionRanking> m_functionRanking;
    std::unique_ptr<const GrowthAnalysis> m_growthAnalysis;
};

} // namespace Massif

#endif
