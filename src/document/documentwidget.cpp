/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "documentwidget.h"
#include "documentdebug.h"
#include "documenttabfactory.h"
#include "documenttabinterface.h"
#include "filedata.h"
#include "formatting.h"
#include "parseworker.h"
#include "settings.h"
#include "snapshotitem.h"
#include "threadhandoff.h"
#include "wrappablehtml.h"

#include <KActionCollection>
#include <KLocalizedString>
#include <KMessageWidget>
#include <KXMLGUIFactory>

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

DocumentWidget::DocumentWidget(const QUrl &file,
                               const QStringList &customAllocators,
                               const TabFactories &tabFactories,
                               KXMLGUIClient *guiParent,
                               QWidget *parent)
    : DocumentWidget(file, QString(), customAllocators, tabFactories, guiParent, parent)
{
    m_parseWorker->parse(m_file, customAllocators);
}

DocumentWidget::DocumentWidget(const QString &title,
                               const QStringList &customAllocators,
                               const TabFactories &tabFactories,
                               KXMLGUIClient *guiParent,
                               QWidget *parent)
    : DocumentWidget(QUrl(), title, customAllocators, tabFactories, guiParent, parent)
{
}

DocumentWidget::DocumentWidget(const QUrl &file,
                               const QString &title,
                               const QStringList &customAllocators,
                               const TabFactories &tabFactories,
                               KXMLGUIClient *guiParent,
                               QWidget *parent)
    : QWidget(parent)
    , KXMLGUIClient(guiParent)
    , m_parseWorker(new Massif::ParseWorker)
    , m_file(file)
    , m_title(title)
    , m_customAllocators(customAllocators)
    , m_tabFactories(tabFactories)
    , m_stack(new QStackedWidget(this))
    , m_tabs(new QTabWidget(m_stack))
{
    setUp();
}

void DocumentWidget::setUp()
{
    connect(m_parseWorker, &Massif::ParseWorker::finished, this, &DocumentWidget::parserFinished);
    connect(m_parseWorker, &Massif::ParseWorker::error, this, &DocumentWidget::showError);
    connect(m_parseWorker, &Massif::ParseWorker::progressRange, this, &DocumentWidget::setRange);
    connect(m_parseWorker, &Massif::ParseWorker::progress, this, &DocumentWidget::setProgress);

    auto *thread = new QThread(this);
    thread->start();
    m_parseWorker->moveToThread(thread);

    setXMLFile(QStringLiteral("documentwidgetui.rc"), true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabPosition(QTabWidget::South);
    m_stack->addWidget(m_tabs);

    // One build timer for the first data and every replacement: a single-shot
    // timer started after each step, whose turn comes after the window's own
    // events, its paint among them, and after timers already due.
    m_buildTimer = new QTimer(this);
    m_buildTimer->setSingleShot(true);
    m_buildTimer->setInterval(0);
    connect(m_buildTimer, &QTimer::timeout, this, &DocumentWidget::buildNextStep);

    buildLoadingPage();
    m_stack->setCurrentIndex(1);
}

DocumentWidget::~DocumentWidget()
{
    stopParser();
    // The tabs go before the data they show: a call graph tab waits for its
    // generators, which may still read the heap trees.
    for (const auto &incoming : std::as_const(m_incomingTabs)) {
        delete incoming.first;
    }
    m_incomingTabs.clear();
    for (const PendingSwap &swap : std::as_const(m_pendingSwaps)) {
        delete swap.fresh;
    }
    m_pendingSwaps.clear();
    delete m_incoming;
    m_incoming = nullptr;
    delete m_tabs;
    m_tabs = nullptr;
    m_currentTab = nullptr;
    delete m_data;
    m_data = nullptr;
    delete m_retiredData;
    m_retiredData = nullptr;
    m_file.clear();
}

void DocumentWidget::buildLoadingPage()
{
    auto *page = new QWidget(m_stack);
    auto *layout = new QVBoxLayout(page);
    layout->addItem(new QSpacerItem(20, 247, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_loadingMessage = new QLabel(page);
    m_loadingMessage->setAlignment(Qt::AlignCenter);
    // A long URL wraps rather than widening the window.
    m_loadingMessage->setWordWrap(true);
    m_loadingMessage->setText(m_title.isEmpty() ? wrappableHtml(xi18nc("@info:status", "Loading file <filename>%1</filename>…", m_file.toString()))
                                                : wrappableHtml(i18nc("@info:status", "%1: waiting for the first snapshots…", m_title.toHtmlEscaped())));
    layout->addWidget(m_loadingMessage);

    m_loadingProgressBar = new QProgressBar(page);
    m_loadingProgressBar->setRange(0, 0);
    layout->addWidget(m_loadingProgressBar);

    auto *buttonRow = new QWidget(page);
    buttonRow->setLayoutDirection(Qt::LeftToRight);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    m_stopParserButton = new QToolButton(buttonRow);
    m_stopParserButton->setObjectName(QStringLiteral("stopParsing"));
    m_stopParserButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_stopParserButton->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
    m_stopParserButton->setIconSize(QSize(48, 48));
    buttonLayout->addWidget(m_stopParserButton);
    connect(m_stopParserButton, &QToolButton::clicked, this, &DocumentWidget::requestClose);
    layout->addWidget(buttonRow);

    layout->addItem(new QSpacerItem(20, 230, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_stack->addWidget(page);
}

void DocumentWidget::stopParser()
{
    if (!m_parseWorker) {
        return;
    }
    Massif::ParseWorker *worker = m_parseWorker;
    m_parseWorker = nullptr;
    Massif::ParseWorker::stopThread(worker, m_file);
    // A result sent just before the stop is still queued for this widget; it
    // is taken now, so that its data is freed instead of lost with the event.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DocumentWidget::setRange(int minimum, int maximum)
{
    m_loadingProgressBar->setRange(minimum, maximum);
}

void DocumentWidget::setProgress(int value)
{
    m_loadingProgressBar->setValue(value);
}

void DocumentWidget::parserFinished(const QUrl &file, Massif::FileData *data)
{
    Massif::acquireFromOtherThread(data);
    if (!m_parseWorker) {
        // Stopped: the document is closing and shows nothing more.
        delete data;
        return;
    }
    if (m_replacing && m_data) {
        buildReplacement(file, data);
        return;
    }
    const Massif::SnapshotItem *peak = data->peak();
    qCDebug(QUILLMAP_DOCUMENT) << "loaded massif file:" << file;
    qCDebug(QUILLMAP_DOCUMENT) << "description:" << data->description();
    qCDebug(QUILLMAP_DOCUMENT) << "command:" << data->command();
    qCDebug(QUILLMAP_DOCUMENT) << "time unit:" << data->timeUnit();
    qCDebug(QUILLMAP_DOCUMENT) << "snapshots:" << data->snapshots().size();
    qCDebug(QUILLMAP_DOCUMENT) << "peak: snapshot #" << peak->number() << "after" << peak->time() << data->timeUnit();
    qCDebug(QUILLMAP_DOCUMENT) << "peak cost:" << Massif::formatCost(peak->memHeap()) << "heap" << Massif::formatCost(peak->memHeapExtra()) << "heap extra"
                               << Massif::formatCost(peak->memStacks()) << "stacks";

    m_data = data;
    if (!m_replacing || m_replacement == Replacement::Final) {
        takeFile(file);
    }

    // The views are built hidden, one per turn of the event loop, and
    // shown together: a large file then never stops the window for the time
    // all of them take, nor repaints it for each one added.
    m_buildSteps.clear();
    for (const auto &factory : std::as_const(m_tabFactories)) {
        m_buildSteps << [this, factory] {
            addTab(*factory);
        };
    }
    m_buildSteps += {
        [this] {
            m_tabs->setCurrentIndex(0);
            connect(m_tabs, &QTabWidget::currentChanged, this, &DocumentWidget::slotTabChanged);
            slotTabChanged(0);

            // Every view opens on the peak; the snapshot standing for it when the
            // peak itself has no heap tree to show.
            const Massif::SnapshotItem *opening = m_data->peakTree() ? m_data->peakTree() : m_data->peak();
            selectModelItem(Massif::ModelItem(nullptr, opening));

            if (!m_data->warning().isEmpty()) {
                // Above the tabs: what they show is not all that the file was meant to hold.
                auto *warning = new KMessageWidget(m_data->warning(), this);
                warning->setObjectName(QStringLiteral("fileWarning"));
                warning->setMessageType(KMessageWidget::Warning);
                warning->setWordWrap(true);
                static_cast<QVBoxLayout *>(layout())->insertWidget(0, warning);
            }
        },
        [this] {
            // Alone in its turn: the paint that follows adds to nothing else.
            m_stack->setCurrentIndex(0);
        },
        [this] {
            m_loaded = true;
            watchFile();
            Q_EMIT loadingFinished();
            if (m_replacing) {
                endReplacement();
            }
        },
    };
    m_buildTimer->start();
}

QString DocumentWidget::title() const
{
    return m_title.isEmpty() ? m_file.fileName() : m_title;
}

void DocumentWidget::setProgramRunning(bool running)
{
    m_programRunning = running;
    const auto tabs = everyTab();
    for (DocumentTabInterface *tab : tabs) {
        tab->setProgramRunning(running);
    }
}

void DocumentWidget::addPanel(QWidget *panel)
{
    if (!m_splitter) {
        m_splitter = new QSplitter(Qt::Vertical, this);
        m_splitter->setChildrenCollapsible(false);
        // The layout hands back the item that held the stack, now ours to delete.
        delete layout()->replaceWidget(m_stack, m_splitter);
        m_splitter->addWidget(m_stack);
        m_splitter->setStretchFactor(0, 1);
    }
    m_splitter->addWidget(panel);
}

void DocumentWidget::watchFile()
{
    if (!m_file.isLocalFile()) {
        return;
    }
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        m_changeTimer = new QTimer(this);
        m_changeTimer->setSingleShot(true);
        m_changeTimer->setInterval(ChangeSettleMilliseconds);
        connect(m_changeTimer, &QTimer::timeout, this, &DocumentWidget::fileChangedOnDisk);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
            // A file replaced by a rename is no longer watched; its successor is.
            if (!m_watcher->files().contains(path) && QFileInfo::exists(path)) {
                m_watcher->addPath(path);
            }
            m_changeTimer->start();
        });
    }
    const QString path = m_file.toLocalFile();
    if (!m_watcher->files().contains(path)) {
        if (!m_watcher->files().isEmpty()) {
            m_watcher->removePaths(m_watcher->files());
        }
        m_watcher->addPath(path);
    }
}

void DocumentWidget::fileChangedOnDisk()
{
    const QString path = m_file.toLocalFile();
    if (!QFileInfo::exists(path)) {
        // Deleted, or not yet renamed into place: the data shown stays.
        return;
    }
    if (!m_watcher->files().contains(path)) {
        m_watcher->addPath(path);
    }
    if (Massif::Settings::reloadChangedFiles()) {
        replaceData(m_file, Replacement::Final);
        return;
    }
    if (!m_changedMessage) {
        m_changedMessage = new KMessageWidget(this);
        m_changedMessage->setObjectName(QStringLiteral("fileChanged"));
        m_changedMessage->setMessageType(KMessageWidget::Information);
        m_changedMessage->setWordWrap(true);
        auto *reload = new QAction(QIcon::fromTheme(QStringLiteral("view-refresh")), i18nc("@action:button", "Reload"), m_changedMessage);
        connect(reload, &QAction::triggered, this, [this] {
            m_changedMessage->animatedHide();
            replaceData(m_file, Replacement::Final);
        });
        m_changedMessage->addAction(reload);
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_changedMessage);
    }
    m_changedMessage->setText(xi18nc("@info", "The file <filename>%1</filename> changed on disk.", m_file.fileName()));
    m_changedMessage->animatedShow();
}

void DocumentWidget::buildNextStep()
{
    if (m_buildSteps.isEmpty()) {
        return;
    }
    const std::function<void()> step = m_buildSteps.takeFirst();
    step();
    if (!m_buildSteps.isEmpty()) {
        m_buildTimer->start();
    }
}

void DocumentWidget::addTab(const DocumentTabFactory &factory)
{
    if (DocumentTabInterface *tab = factory.create(m_data, title(), this, this)) {
        if (m_programRunning) {
            tab->setProgramRunning(true);
        }
        installTab(tab, factory);
    }
}

void DocumentWidget::installTab(DocumentTabInterface *tab, const DocumentTabFactory &factory, int index)
{
    m_tabs->insertTab(index, tab, factory.icon(), factory.title());
    if (QAction *print = tab->actionCollection()->action(QStringLiteral("file_print"))) {
        // The main window's Print, always in the File menu, stands for it
        // and has the shortcut; two would make it ambiguous.
        tab->actionCollection()->setDefaultShortcuts(print, {});
        print->setShortcuts({});
        connect(print, &QAction::enabledChanged, this, &DocumentWidget::printableChanged);
    }
    connect(tab, &DocumentTabInterface::modelItemSelected, this, &DocumentWidget::modelItemSelected);
    connect(tab, &DocumentTabInterface::contextMenuRequested, this, &DocumentWidget::contextMenuRequested);
    connect(tab, &DocumentTabInterface::compareSnapshotsRequested, this, &DocumentWidget::compareSnapshotsRequested);
    // A range one tab shows, the others may look at too.
    connect(tab, &DocumentTabInterface::timeRangeShown, this, [this, tab](double from, double to) {
        m_shownRange = {from, to};
        const auto tabs = currentDataTabs();
        for (DocumentTabInterface *other : tabs) {
            if (other != tab) {
                other->setTimeRangeShown(from, to);
            }
        }
    });
}

void DocumentWidget::showError(const QString &title, const QString &error)
{
    if (!m_parseWorker) {
        return;
    }
    if (m_replacing && (m_data || m_replacement == Replacement::Live)) {
        // A live dump that does not read is skipped; the final file's failure
        // shows only when there is nothing else to show.
        Q_EMIT replacementFailed(error);
        endReplacement();
        return;
    }
    m_replacing = false;
    showFailure(title, error);
}

void DocumentWidget::showFailure(const QString &title, const QString &error)
{
    if (!m_errorMessage) {
        m_errorMessage = new KMessageWidget(m_stack);
        m_stack->addWidget(m_errorMessage);
        m_errorMessage->setWordWrap(true);
        m_errorMessage->setMessageType(KMessageWidget::Error);
        m_errorMessage->setCloseButtonVisible(false);
        m_errorMessage->installEventFilter(this);
        QClipboard *clipboard = QGuiApplication::clipboard();
        connect(clipboard, &QClipboard::dataChanged, m_errorMessage, [message = m_errorMessage] {
            dropBreakPoints(message, QClipboard::Clipboard);
        });
        connect(clipboard, &QClipboard::selectionChanged, m_errorMessage, [message = m_errorMessage] {
            dropBreakPoints(message, QClipboard::Selection);
        });
    }
    m_errorMessage->setText(wrappableHtml(QStringLiteral("<b>%1</b><p style=\"text-align:left\">%2</p>").arg(title).arg(error), MaxErrorTextChars));
    m_stack->setCurrentWidget(m_errorMessage);
}

bool DocumentWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The message fixes its height for the width it prefers; at a narrower
    // one its text wraps into more lines, and the last ones would be cut.
    if (watched == m_errorMessage && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        const int needed = m_errorMessage->heightForWidth(m_errorMessage->width());
        if (needed > 0 && needed != m_errorMessage->height()) {
            m_errorMessage->setFixedHeight(needed);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize DocumentWidget::minimumSizeHint() const
{
    // Whatever a page holds, it does not push the window beyond the screen;
    // the docks and bars need their room beside it.
    const QSize hint = QWidget::minimumSizeHint();
    const QScreen *current = screen();
    return current ? hint.boundedTo(current->availableSize() / 2) : hint;
}

QSize DocumentWidget::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    const QScreen *current = screen();
    return current ? hint.boundedTo(current->availableSize()) : hint;
}

void DocumentWidget::slotTabChanged(int tab)
{
    // A tab still showing the data replaced is swapped before it is seen.
    swapTab(static_cast<DocumentTabInterface *>(m_tabs->widget(tab)));
    Q_EMIT printableChanged();
    if (!factory()) {
        return;
    }
    if (m_currentTab) {
        factory()->removeClient(m_currentTab);
    }
    if (tab < 0 || tab >= m_tabs->count()) {
        return;
    }
    m_currentTab = static_cast<DocumentTabInterface *>(m_tabs->widget(tab));
    factory()->addClient(m_currentTab);
}

// The main window's print action stands for the tabs' own, which are in no menu.
QAction *DocumentWidget::currentPrintAction() const
{
    auto *tab = m_loaded ? qobject_cast<DocumentTabInterface *>(m_tabs->currentWidget()) : nullptr;
    return tab ? tab->actionCollection()->action(QStringLiteral("file_print")) : nullptr;
}

bool DocumentWidget::canPrint() const
{
    const QAction *action = currentPrintAction();
    return action && action->isEnabled();
}

void DocumentWidget::print()
{
    if (QAction *action = currentPrintAction(); action && action->isEnabled()) {
        action->trigger();
    }
}

QList<DocumentTabInterface *> DocumentWidget::documentTabs() const
{
    QList<DocumentTabInterface *> tabs;
    for (int i = 0; m_tabs && i < m_tabs->count(); ++i) {
        tabs << static_cast<DocumentTabInterface *>(m_tabs->widget(i));
    }
    return tabs;
}

QList<DocumentTabInterface *> DocumentWidget::currentDataTabs() const
{
    QList<DocumentTabInterface *> tabs = documentTabs();
    tabs.removeIf([this](const DocumentTabInterface *tab) {
        return std::any_of(m_pendingSwaps.cbegin(), m_pendingSwaps.cend(), [tab](const PendingSwap &swap) {
            return swap.stale == tab;
        });
    });
    return tabs;
}

QList<DocumentTabInterface *> DocumentWidget::everyTab() const
{
    QList<DocumentTabInterface *> tabs = documentTabs();
    for (const PendingSwap &swap : m_pendingSwaps) {
        tabs << swap.fresh;
    }
    for (const auto &incoming : m_incomingTabs) {
        tabs << incoming.first;
    }
    return tabs;
}

void DocumentWidget::settingsChanged()
{
    const auto tabs = everyTab();
    for (DocumentTabInterface *tab : tabs) {
        tab->settingsChanged();
    }
}

void DocumentWidget::selectModelItem(const Massif::ModelItem &item)
{
    m_selectedItem = item;
    const auto tabs = currentDataTabs();
    for (DocumentTabInterface *tab : tabs) {
        tab->selectModelItem(item);
    }
}

void DocumentWidget::mergeGuiClient(KXMLGUIFactory *factory)
{
    factory->addClient(this);
    // The tabs are child clients, merged with the document: all but the
    // current one come out again, those built for a replacement too.
    auto *current = static_cast<DocumentTabInterface *>(m_tabs->currentWidget());
    const QList<KXMLGUIClient *> children = childClients();
    for (KXMLGUIClient *child : children) {
        if (child != current) {
            factory->removeClient(child);
        }
    }
    // The tab merged now is the one the next tab change has to take out again.
    m_currentTab = current;
}

void DocumentWidget::unmergeGuiClient(KXMLGUIFactory *factory)
{
    factory->removeClient(this);
}
