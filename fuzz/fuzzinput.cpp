/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "fuzzinput.h"
#include "filedata.h"
#include "parser.h"

#include <QAbstractItemModel>
#include <QBuffer>

#include <cstdio>
#include <cstdlib>

// The array shares the caller's buffer instead of copying it, so neither it nor anything holding
// it may outlive that buffer, which lives for one fuzz call.
QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

FuzzParse fuzzParse(const QByteArray &input, const QStringList &allocators, int threads, qint64 pieceSize)
{
    QBuffer device;
    device.setData(input);
    device.open(QIODevice::ReadOnly);
    Massif::Parser parser;
    parser.setThreadCount(threads);
    // A size of zero or less becomes 2^40 bytes, a piece no input reaches, so the whole input
    // stays one piece and the parse stays sequential.
    parser.setPieceSize(pieceSize > 0 ? pieceSize : qint64(1) << 40);
    FuzzParse result;
    // The result owns whatever the parser returns, null when the parse fails; the error fields
    // below are read from the parser afterwards either way.
    result.data.reset(parser.parse(&device, allocators));
    result.errorLine = parser.errorLine();
    result.errorText = parser.errorLineText();
    result.formatError = parser.formatError();
    return result;
}

void fuzzFailure(const QByteArray &what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what.constData());
    // Aborting rather than returning makes libFuzzer count a crash and keep the input.
    std::abort();
}

namespace {

// Enough for any fuzzed input; the largest fixtures' data trees stop here.
constexpr int MaxIndexes = 20000;
// A view builds a tooltip only on hover; reading one for every index made
// most of the pipeline's time and hid its slow inputs.
constexpr int MaxToolTips = 200;

// Walks the model depth first. The budget is shared by the whole walk and drops by one per index
// read. It is checked only per row, so a started row is read to its end: with a budget of 1 and 3
// columns, all 3 cells are read and the budget ends at -2. Deeper calls then read nothing.
void readRows(const QAbstractItemModel &model, const QModelIndex &parent, int *budget)
{
    static const int roles[] = {Qt::DisplayRole,
                                Qt::DecorationRole,
                                Qt::ForegroundRole,
                                Qt::BackgroundRole,
                                Qt::TextAlignmentRole,
                                Qt::UserRole + 1,
                                Qt::UserRole + 2,
                                Qt::UserRole + 3};
    const int rows = model.rowCount(parent);
    const int columns = model.columnCount(parent);
    for (int row = 0; *budget > 0 && row < rows; ++row) {
        for (int column = 0; column < columns; ++column, --*budget) {
            const QModelIndex index = model.index(row, column, parent);
            // Each index must report the parent it was asked under; otherwise the walk would read
            // a different subtree than the model shows.
            if (!index.isValid() || index.parent() != parent) {
                fuzzFailure("model index without its parent");
            }
            for (const int role : roles) {
                // The values are discarded; the calls only run the model's data code for each
                // role.
                model.data(index, role);
            }
            // The number of indexes already read: the first gets tooltips (20000 - 20000 = 0 <
            // 200), the 201st does not (20000 - 19800 = 200).
            if (MaxIndexes - *budget < MaxToolTips) {
                model.data(index, Qt::ToolTipRole);
            }
        }
        // A model without columns has no index to hold children.
        if (const QModelIndex first = model.index(row, 0, parent); first.isValid()) {
            // Children are looked for only under column 0.
            readRows(model, first, budget);
        }
    }
}

} // namespace

// Horizontal headers first, then every row from the invisible root with a fresh budget.
void readWholeModel(const QAbstractItemModel &model)
{
    for (int column = 0; column < model.columnCount(); ++column) {
        model.headerData(column, Qt::Horizontal, Qt::DisplayRole);
        model.headerData(column, Qt::Horizontal, Qt::ToolTipRole);
    }
    int budget = MaxIndexes;
    readRows(model, QModelIndex(), &budget);
}
