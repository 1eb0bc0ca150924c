/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "summarytab.h"

#include "colorcontrast.h"
#include "summarypage.h"

#include "filedata.h"
#include "snapshotitem.h"

#include <KActionCollection>
#include <KColorScheme>
#include <KLocalizedString>
#include <KStandardAction>

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

// The tab owns the page, and the view and check box are its children. The page is handed the same
// file data as the tab.
SummaryTab::SummaryTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent)
    : DocumentTabInterface(data, guiParent, parent)
    , m_page(std::make_unique<SummaryPage>(data))
    , m_view(new QTextBrowser(this))
    , m_rangeBox(new QCheckBox(i18nc("@option:check", "Only the time range shown on the chart"), this))
{
    m_view->setObjectName(QStringLiteral("summaryView"));
    // The links select in the views; they are not pages to go to.
    m_view->setOpenLinks(false);
    m_view->setOpenExternalLinks(false);
    connect(m_view, &QTextBrowser::anchorClicked, this, &SummaryTab::linkClicked);
    // While a position waits, it is applied again each time the scroll range changes, as long as
    // it has not been cleared. It is cleared once the range reaches it and the view is shown. For
    // example, a waiting 800 with a maximum of 300 is clamped to 300 and keeps waiting; a later
    // maximum of 1200 sets 800 and clears it.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_pendingScroll < 0) {
            return;
        }
        m_view->verticalScrollBar()->setValue(m_pendingScroll);
        if (maximum >= m_pendingScroll && m_view->isVisible()) {
            m_pendingScroll = -1;
        }
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        // Any scrolling by the user drops the waiting position, so later layouts do not pull the
        // view back.
        m_pendingScroll = -1;
    });

    m_rangeBox->setObjectName(QStringLiteral("summaryRangeCheckBox"));
    m_rangeBox->setToolTip(i18nc("@info:tooltip", "Judge the growth suspects on the detailed snapshots of the time the chart is zoomed into"));
    // Stays disabled until the chart shows less than the whole run.
    m_rangeBox->setEnabled(false);
    connect(m_rangeBox, &QCheckBox::toggled, this, &SummaryTab::rebuild);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    auto *options = new QVBoxLayout;
    options->setContentsMargins(6, 0, 6, 6);
    options->addWidget(m_rangeBox);
    layout->addLayout(options);

    KStandardAction::print(this, &SummaryTab::showPrintPreviewDialog, actionCollection());

    // Worked out on the parse thread; a file made otherwise leaves it to the page.
    m_page->setGrowth(data ? data->growthAnalysis() : nullptr);

    // The first build runs here, with colours from the current scheme and no range.
    rebuild();
}

SummaryTab::~SummaryTab() = default;

void SummaryTab::settingsChanged()
{
    // Sizes follow the precision setting and names the template shortening.
    rebuild();
}

void SummaryTab::setTimeRangeShown(double from, double to)
{
    const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
    // The range is narrower when it starts after the first snapshot or ends before the last. A
    // file without snapshots never counts as narrower.
    const bool narrower = !snapshots.isEmpty() && (from > snapshots.constFirst()->time() || to < snapshots.constLast()->time());
    if (narrower == m_rangeNarrower && from == m_rangeFrom && to == m_rangeTo) {
        return;
    }
    m_rangeFrom = from;
    m_rangeTo = to;
    m_rangeNarrower = narrower;
    m_rangeBox->setEnabled(narrower);
    // An unchecked box means the range only enables it; the page is not rebuilt.
    if (m_rangeBox->isChecked()) {
        rebuild();
    }
}

void SummaryTab::setProgramRunning(bool running)
{
    m_page->setProgramRunning(running);
    rebuild();
}

QVariant SummaryTab::viewState() const
{
    // A waiting position is saved in preference to the bar's value, which may still be clamped.
    return QVariantMap {
        {QStringLiteral("scroll"), m_pendingScroll >= 0 ? m_pendingScroll : m_view->verticalScrollBar()->value()},
        {QStringLiteral("range"), m_rangeBox->isChecked()},
    };
}

void SummaryTab::restoreViewState(const QVariant &state)
{
    const QVariantMap values = state.toMap();
    if (values.isEmpty()) {
        return;
    }
    // Checking the box from here emits toggled() when the state changes, which rebuilds the page.
    m_rangeBox->setChecked(values.value(QStringLiteral("range")).toBool());
    const int scroll = values.value(QStringLiteral("scroll")).toInt();
    m_view->verticalScrollBar()->setValue(scroll);
    // A hidden page is laid out again at its real size once shown, which can clamp the position on the way.
    m_pendingScroll = m_view->verticalScrollBar()->value() == scroll && m_view->isVisible() ? -1 : scroll;
}

void SummaryTab::selectModelItem(const Massif::ModelItem &item)
{
    // The page names what it names whatever is selected.
    Q_UNUSED(item)
}

void SummaryTab::changeEvent(QEvent *event)
{
    DocumentTabInterface::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The page's colours come from the palette, so a palette change builds it again.
        rebuild();
    }
}

void SummaryTab::rebuild()
{
    const KColorScheme scheme(QPalette::Active, KColorScheme::View);
    // Not every scheme's shades read on its own background (Breeze's inactive and link text on white).
    const QColor background = scheme.background(KColorScheme::NormalBackground).color();
    const auto readable = [&scheme, &background](KColorScheme::ForegroundRole role) {
        return Massif::readableOn(scheme.foreground(role).color(), background);
    };
    // The colours go in the order muted, warning, sparkline. The sparkline takes the link colour
    // without the readability adjustment.
    m_page->setColors({
        readable(KColorScheme::InactiveText),
        readable(KColorScheme::NeutralText),
        scheme.foreground(KColorScheme::LinkText).color(),
    });
    const SummaryPage::Range range {m_rangeFrom, m_rangeTo};
    // A range is passed only while the box is checked and the range is narrower than the run.
    m_page->setRange(m_rangeBox->isChecked() && m_rangeNarrower ? &range : nullptr);

    const QString html = m_page->html();
    // The position is taken before setHtml(), which resets it.
    const int scrolled = m_pendingScroll >= 0 ? m_pendingScroll : m_view->verticalScrollBar()->value();
    QTextDocument *document = m_view->document();
    document->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(readable(KColorScheme::LinkText).name()));
    const auto images = m_page->images(devicePixelRatioF());
    for (const auto &[url, image] : images) {
        // The images are added as resources before the HTML is set, so the img sources in the new
        // text resolve.
        document->addResource(QTextDocument::ImageResource, url, image);
    }
    m_view->setHtml(html);
    m_view->verticalScrollBar()->setValue(scrolled);
    // The new text is laid out later; until then the position waits, as a restored one does.
    if (m_view->verticalScrollBar()->value() != scrolled) {
        m_pendingScroll = scrolled;
    }
}

void SummaryTab::linkClicked(const QUrl &link)
{
    const Massif::ModelItem item = m_page->itemAt(link);
    // A link that stands for nothing selects nothing.
    if (item.first || item.second) {
        Q_EMIT modelItemSelected(item);
    }
}

void SummaryTab::showPrintPreviewDialog()
{
    QPrinter printer(QPrinter::ScreenResolution);
    // The dialog deletes itself when closed. exec() blocks until then, and each paint request
    // prints the view's current document.
    auto *preview = new QPrintPreviewDialog(&printer, this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(i18nc("@title:window", "Summary Print Preview"));
    connect(preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        m_view->document()->print(target);
    });
    preview->exec();
}
