/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "axisticks.h"

#include <KFormat>

#include <QLocale>

SizeScale SizeScale::forMaximum(quint64 maximum)
{
    SizeScale scale;
    if (maximum == 0) {
        return scale;
    }
    // The unit formatCost() writes the maximum in: the largest power of 1024 not above it.
    double unit = 1.0;
    int power = 0;
    while (static_cast<double>(maximum) >= unit * 1024.0 && power < 6) {
        unit *= 1024.0;
        ++power;
    }
    scale.unitPower = power;
    // Four to eight intervals up to the maximum.
    static constexpr double multiples[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    const double inUnits = static_cast<double>(maximum) / unit;
    for (const double multiple : multiples) {
        if ((power == 0 && multiple < 1) || (inUnits / multiple > 8 && multiple < 1000)) {
            continue;
        }
        scale.step = multiple * unit;
        scale.decimals = multiple < 1 ? 1 : 0;
        break;
    }
    return scale;
}

QString SizeScale::label(double bytes) const
{
    // The binary units of the peak labels, all ticks in one of them.
    const auto prefix = unitPower > 0 ? KFormat::UnitPrefix(int(KFormat::UnitPrefix::Kilo) + unitPower - 1) : KFormat::UnitPrefix::Unity;
    return KFormat(QLocale::system()).formatValue(bytes, KFormat::Unit::Byte, decimals, prefix, KFormat::DefaultBinaryDialect);
}

QString timeTickLabel(double time)
{
    // Ten digits are more than an axis tells; they drop the noise of sums like 0.1 + 0.2.
    const double rounded = QString::number(time, 'g', 10).toDouble();
    return QLocale().toString(rounded, 'f', QLocale::FloatingPointShortest);
}

bool tickValue(const QString &label, double *value)
{
    bool ok = false;
    *value = label.toDouble(&ok);
    if (!ok) {
        *value = QLocale().toDouble(label, &ok);
    }
    return ok;
}
