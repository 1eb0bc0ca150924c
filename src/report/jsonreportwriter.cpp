/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "jsonreportwriter.h"
#include "costchange.h"

#include "formatting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Massif;

namespace {

// Profile bytes as JSON strings: invalid UTF-8 becomes U+FFFD; control
// characters stay, escaped by the JSON writer.
QJsonValue text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// QJsonValue has no unsigned 64-bit constructor, so byte counts pass through qint64.
QJsonValue count(quint64 bytes)
{
    return QJsonValue(static_cast<qint64>(bytes));
}

// The one shape shared by the peak, last, chosen and baseline snapshots. "bytes" is cost(), and
// the heap, extra-heap and stack parts follow it.
QJsonObject snapshot(const Report::Snapshot &snapshot)
{
    return QJsonObject {
        {QStringLiteral("snapshot"), static_cast<qint64>(snapshot.number)},
        {QStringLiteral("time"), snapshot.time},
        {QStringLiteral("bytes"), count(snapshot.cost())},
        {QStringLiteral("heapBytes"), count(snapshot.heap)},
        {QStringLiteral("extraHeapBytes"), count(snapshot.extraHeap)},
        {QStringLiteral("stackBytes"), count(snapshot.stacks)},
        {QStringLiteral("hasTree"), snapshot.hasTree},
    };
}

// Recurses through the whole node tree. total is passed down unchanged, so each share is of the
// snapshot's total and not of the parent. The full label is kept next to its split function,
// location and address.
QJsonObject nodeObject(const Report::Node &node, quint64 total)
{
    const LabelPieces pieces = splitLabelPieces(node.label);
    QJsonObject object {
        {QStringLiteral("label"), text(node.label)},
        {QStringLiteral("function"), text(pieces.function)},
        {QStringLiteral("location"), text(pieces.location)},
        {QStringLiteral("address"), text(pieces.address)},
        {QStringLiteral("bytes"), count(node.bytes)},
        {QStringLiteral("share"), Report::share(node.bytes, total)},
    };
    QJsonArray children;
    for (const Report::Node &child : node.children) {
        children.append(nodeObject(child, total));
    }
    object.insert(QStringLiteral("children"), children);
    // Records what the report left out under this node, so a reader can tell a trimmed node from a
    // true leaf.
    object.insert(QStringLiteral("omittedChildren"), node.omittedChildren);
    object.insert(QStringLiteral("omittedBytes"), count(node.omittedBytes));
    return object;
}

// Returns JSON null when the baseline is zero, since the percentage would be infinite. The maths
// is done in doubles so a drop stays negative: 200 to 250 gives 25.0, and 200 to 150 gives -25.0.
QJsonValue percentOf(quint64 baselineBytes, quint64 currentBytes)
{
    if (baselineBytes == 0) {
        return QJsonValue();
    }
    return (double(currentBytes) - double(baselineBytes)) * 100.0 / double(baselineBytes);
}

// Changes can be negative, so they take qint64 as they are instead of going through count.
QJsonValue signedCount(qint64 bytes)
{
    return QJsonValue(bytes);
}

// Mirrors nodeObject for a comparison tree. baselineLabel is empty unless the node moved, so a
// reader only finds the old label where it differs.
QJsonObject nodeChangeObject(const Report::NodeChange &node)
{
    const LabelPieces pieces = splitLabelPieces(node.label);
    QJsonObject object {
        {QStringLiteral("label"), text(node.label)},
        {QStringLiteral("function"), text(pieces.function)},
        {QStringLiteral("location"), text(pieces.location)},
        {QStringLiteral("baselineLabel"), text(node.moved ? node.baselineLabel : QByteArray())},
        {QStringLiteral("baselineBytes"), count(node.baselineBytes)},
        {QStringLiteral("currentBytes"), count(node.currentBytes)},
        {QStringLiteral("change"), signedCount(node.change())},
        {QStringLiteral("changePercent"), percentOf(node.baselineBytes, node.currentBytes)},
        {QStringLiteral("new"), node.isNew},
        {QStringLiteral("gone"), node.isGone},
        {QStringLiteral("moved"), node.moved},
        {QStringLiteral("omittedChildren"), node.omittedChildren},
        {QStringLiteral("omittedChange"), signedCount(node.omittedChange)},
    };
    QJsonArray children;
    for (const Report::NodeChange &child : node.children) {
        children.append(nodeChangeObject(child));
    }
    object.insert(QStringLiteral("children"), children);
    return object;
}

// Returns JSON null without a baseline, so the "comparison" key is still present in every report.
QJsonValue comparisonObject(const Report &report)
{
    if (!report.hasBaseline) {
        return QJsonValue();
    }
    const Report::Baseline &baseline = report.baseline;
    QJsonObject compared = snapshot(baseline.compared);
    // Adds the text of how the baseline snapshot was picked, as "chosenAs" does for the current
    // tree.
    compared.insert(QStringLiteral("chosenAs"), report.options.baselineSnapshotText());
    QJsonArray sites;
    for (const Report::SiteChange &site : baseline.topSites) {
        sites.append(QJsonObject {
            {QStringLiteral("function"), text(site.function)},
            {QStringLiteral("location"), text(site.location)},
            {QStringLiteral("belowThreshold"), site.belowThreshold},
            {QStringLiteral("baselineBytes"), count(site.baselineBytes)},
            {QStringLiteral("currentBytes"), count(site.currentBytes)},
            {QStringLiteral("change"), signedCount(site.change())},
            {QStringLiteral("changePercent"), percentOf(site.baselineBytes, site.currentBytes)},
        });
    }
    // peakGrowth can be NaN, which JSON cannot hold, so it is written as null, as percentOf does
    // for a zero baseline.
    const double growth = report.peakGrowth();
    return QJsonObject {
        {QStringLiteral("file"), baseline.source},
        {QStringLiteral("command"), baseline.command},
        {QStringLiteral("timeUnit"), baseline.timeUnit},
        {QStringLiteral("warning"), baseline.warning},
        {QStringLiteral("peak"), snapshot(baseline.peak)},
        {QStringLiteral("peakChange"), signedCount(costChange(baseline.peak.cost(), report.peak.cost()))},
        {QStringLiteral("peakChangePercent"), std::isnan(growth) ? QJsonValue() : QJsonValue(growth)},
        {QStringLiteral("baselineSnapshot"), compared},
        {QStringLiteral("currentSnapshot"), static_cast<qint64>(report.chosen.number)},
        {QStringLiteral("change"), signedCount(costChange(baseline.compared.cost(), report.chosen.cost()))},
        {QStringLiteral("changePercent"), percentOf(baseline.compared.cost(), report.chosen.cost())},
        {QStringLiteral("summary"), baseline.summary},
        {QStringLiteral("grownSites"), baseline.grownSites},
        {QStringLiteral("siteCount"), baseline.siteCount},
        {QStringLiteral("changedSiteCount"), baseline.changedSiteCount},
        {QStringLiteral("topSiteChanges"), sites},
        {QStringLiteral("tree"), baseline.hasTree ? QJsonValue(nodeChangeObject(baseline.tree)) : QJsonValue()},
    };
}

// Any unit other than Blocks is written as "bytes".
QString unitName(XtreeEvent::Unit unit)
{
    return unit == XtreeEvent::Unit::Blocks ? QStringLiteral("blocks") : QStringLiteral("bytes");
}

// Values by event name, so that a reader need not know the file's order of events.
QJsonObject eventValues(const QList<XtreeEvent> &events, const QList<quint64> &values)
{
    // values.value(i) yields 0 when values is shorter than events, so every event gets a key. Two
    // events with the same name leave only the later value.
    QJsonObject object;
    for (qsizetype i = 0; i < events.size(); ++i) {
        object.insert(events.at(i).name, count(values.value(i)));
    }
    return object;
}

// Returns null for a non-xtree file. The callgrind form lists functions with self and inclusive
// values per event, and the massif form lists sites.
QJsonValue xtreeObject(const Report &report)
{
    const XtreeReport &xtree = report.xtree;
    if (!xtree.present) {
        return QJsonValue();
    }
    QJsonArray events;
    for (const XtreeEvent &event : xtree.events) {
        events.append(QJsonObject {
            {QStringLiteral("name"), event.name},
            {QStringLiteral("title"), event.title},
            {QStringLiteral("unit"), unitName(event.unit)},
            {QStringLiteral("freed"), event.freed},
            {QStringLiteral("total"), count(event.total)},
        });
    }
    // "event" is null when chosenEvent is negative, meaning no event was chosen.
    QJsonObject object {
        {QStringLiteral("form"), xtree.callgrindForm ? QStringLiteral("callgrind") : QStringLiteral("massif")},
        {QStringLiteral("events"), events},
        {QStringLiteral("event"), xtree.chosenEvent >= 0 ? QJsonValue(xtree.chosen().name) : QJsonValue()},
    };
    // Returns early, so a callgrind-form object never carries sites or siteCount, and a
    // massif-form object never carries functions.
    if (xtree.callgrindForm) {
        QJsonArray functions;
        for (const XtreeReport::Function &function : xtree.functions) {
            functions.append(QJsonObject {
                {QStringLiteral("function"), text(function.name)},
                {QStringLiteral("file"), text(function.file)},
                {QStringLiteral("self"), eventValues(xtree.events, function.self)},
                {QStringLiteral("inclusive"), eventValues(xtree.events, function.inclusive)},
            });
        }
        object.insert(QStringLiteral("functions"), functions);
        object.insert(QStringLiteral("functionCount"), xtree.functionCount);
        return object;
    }
    // Here belowThreshold is derived from an empty function name, whereas report sites and changed
    // sites carry their own flag.
    QJsonArray sites;
    for (const XtreeReport::Site &site : xtree.sites) {
        sites.append(QJsonObject {
            {QStringLiteral("function"), text(site.function)},
            {QStringLiteral("location"), text(site.location)},
            {QStringLiteral("belowThreshold"), site.function.isEmpty()},
            {QStringLiteral("values"), eventValues(xtree.events, site.values)},
        });
    }
    object.insert(QStringLiteral("sites"), sites);
    object.insert(QStringLiteral("siteCount"), xtree.siteCount);
    return object;
}

} // namespace

// Builds every section, then, for xtree files, overwrites the ones that have no meaning there.
// "format" is the schema number a reader can check.
QByteArray JsonReportWriter::write(const Report &report) const
{
    QJsonObject root {
        {QStringLiteral("format"), 1},
        {QStringLiteral("file"), report.source},
        {QStringLiteral("command"), report.command},
        {QStringLiteral("description"), report.description},
        {QStringLiteral("timeUnit"), report.timeUnit},
        {QStringLiteral("warning"), report.warning},
        {QStringLiteral("snapshots"), report.snapshotCount},
        {QStringLiteral("detailedSnapshots"), report.detailedCount},
        {QStringLiteral("allocators"), QJsonArray::fromStringList(report.options.allocators)},
        {QStringLiteral("peak"), snapshot(report.peak)},
        {QStringLiteral("extraHeapShare"), Report::share(report.peak.extraHeap, report.peak.heap + report.peak.extraHeap)},
    };

    // Each held entry is flattened by removing its child fields, and its share is of the last
    // snapshot's cost.
    QJsonObject last = snapshot(report.last);
    QJsonArray held;
    for (const Report::Node &entry : report.heldAtEnd) {
        QJsonObject object = nodeObject(entry, report.last.cost());
        object.remove(QStringLiteral("children"));
        object.remove(QStringLiteral("omittedChildren"));
        object.remove(QStringLiteral("omittedBytes"));
        held.append(object);
    }
    // The last snapshot's cost as a share of the peak's, which shows how much was still held at
    // the end.
    last.insert(QStringLiteral("shareOfPeak"), Report::share(report.last.cost(), report.peak.cost()));
    last.insert(QStringLiteral("heldBy"), held);
    last.insert(QStringLiteral("omittedEntries"), report.heldAtEndOmitted);
    last.insert(QStringLiteral("omittedBytes"), count(report.heldAtEndOmittedBytes));
    root.insert(QStringLiteral("last"), last);

    QJsonObject tree = snapshot(report.chosen);
    tree.insert(QStringLiteral("chosenAs"), report.options.snapshotText());
    // "note" is added only when there is a notice, so its absence means none.
    if (!report.treeNotice.isEmpty()) {
        tree.insert(QStringLiteral("note"), report.treeNotice);
    }
    tree.insert(QStringLiteral("depth"), report.options.depth);
    tree.insert(QStringLiteral("minShare"), report.options.minShare);
    // "root" is null when the chosen snapshot has no tree, but the snapshot fields above it are
    // still written.
    tree.insert(QStringLiteral("root"), report.chosen.hasTree ? QJsonValue(nodeObject(report.tree, report.chosen.cost())) : QJsonValue());
    root.insert(QStringLiteral("tree"), tree);

    QJsonArray sites;
    for (const Report::Site &site : report.topSites) {
        QJsonObject object {
            {QStringLiteral("function"), text(site.function)},
            {QStringLiteral("location"), text(site.location)},
            {QStringLiteral("belowThreshold"), site.belowThreshold},
            {QStringLiteral("peakBytes"), count(site.peakBytes)},
            {QStringLiteral("peakSnapshot"), static_cast<qint64>(site.peakSnapshot.number)},
            {QStringLiteral("peakTime"), site.peakSnapshot.time},
        };
        sites.append(object);
    }
    root.insert(QStringLiteral("topSites"), sites);
    root.insert(QStringLiteral("siteCount"), report.siteCount);

    QJsonArray suspects;
    for (const Report::GrowthSuspect &suspect : report.growthSuspects) {
        suspects.append(QJsonObject {
            {QStringLiteral("function"), text(suspect.function)},
            {QStringLiteral("location"), text(suspect.location)},
            {QStringLiteral("address"), text(suspect.address)},
            {QStringLiteral("firstBytes"), count(suspect.firstBytes)},
            {QStringLiteral("lastBytes"), count(suspect.lastBytes)},
            {QStringLiteral("peakBytes"), count(suspect.peakBytes)},
            {QStringLiteral("grownBytes"), count(suspect.grownBytes)},
            {QStringLiteral("reason"), suspect.reason},
        });
    }
    // Written beside the suspect list, so an empty list can be read together with whether growth
    // was judged at all.
    root.insert(QStringLiteral("growthJudged"), report.growthJudged);
    root.insert(QStringLiteral("growthSuspects"), suspects);
    root.insert(QStringLiteral("comparison"), comparisonObject(report));
    root.insert(QStringLiteral("xtree"), xtreeObject(report));
    // An xtree file has no time: no peak and no last snapshot.
    if (report.xtree.present) {
        root.insert(QStringLiteral("peak"), QJsonValue());
        root.insert(QStringLiteral("last"), QJsonValue());
        root.insert(QStringLiteral("extraHeapShare"), QJsonValue());
        if (report.xtree.callgrindForm) {
            root.insert(QStringLiteral("tree"), QJsonValue());
        } else {
            // value() returns a copy, so the tree is re-inserted after adding "unit"; without that
            // the change would be lost.
            QJsonObject tree = root.value(QStringLiteral("tree")).toObject();
            tree.insert(QStringLiteral("unit"), unitName(report.xtree.chosen().unit));
            root.insert(QStringLiteral("tree"), tree);
        }
    }
    // Indented output is used, so the file reads and diffs line by line.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
