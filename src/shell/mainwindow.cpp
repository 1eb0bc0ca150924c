/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "mainwindow.h"
#include "allocatordock.h"
#include "comparison.h"
#include "comparisonlauncher.h"
#include "comparisonwidget.h"
#include "configdialog.h"
#include "csvexportdialog.h"
#include "datatreedock.h"
#include "documenttabs.h"
#include "documentwidget.h"
#include "droppedfilemenu.h"
#include "filedata.h"
#include "formatting.h"
#include "graphviewerplugin.h"
#include "handbook.h"
#include "iconthemefollower.h"
#include "labelpieces.h"
#include "openfiledialog.h"
#include "quietexit.h"
#include "recorddialog.h"
#include "recordingsession.h"
#include "recordsettings.h"
#include "screenfit.h"
#include "sessiontabs.h"
#include "settings.h"
#include "snapshotitem.h"
#include "sourcelocationopener.h"

#include <KActionCollection>
#include <KActionMenu>
#include <KColorSchemeManager>
#include <KColorSchemeMenu>
#include <KConfigDialog>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KMessageBox>
#include <KParts/ReadOnlyPart>
#include <KRecentFilesAction>
#include <KSharedConfig>
#include <KStandardAction>
#include <KToolBar>
#include <KUrlMimeData>
#include <KXMLGUIFactory>

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

using namespace Massif;

namespace {

// The formatting functions know nothing of the settings: they are handed the
// values at start and whenever the settings change.
void applyFormattingSettings()
{
    FormattingOptions options;
    options.precision = Settings::prettyCostPrecision();
    options.shortenTemplates = Settings::shortenTemplates();
    // This runs from the constructor before any dock or document exists, and again from
    // settingsChanged().
    setFormattingOptions(options);
}

// A local file deleted or moved since; remote ones are not asked for here.
bool isGone(const QUrl &file)
{
    // Only a local file can be checked. A remote URL never counts as gone, so its tab is opened
    // again and any failure is left to loading.
    return file.isLocalFile() && !QFileInfo::exists(file.toLocalFile());
}

} // namespace

MainWindow::MainWindow(QWidget *parent, Qt::WindowFlags flags) : KParts::MainWindow(parent, flags)
{
    // The formatting options are in place before any view draws a row, so the first rows already
    // use the saved precision and template shortening.
    applyFormattingSettings();
    releaseShortcutWatcherAtExit();
    ui.setupUi(this);
    // Before the saved window state is applied, which finds them by name.
    dataTreeDock = new DataTreeDock(this);
    addDockWidget(Qt::RightDockWidgetArea, dataTreeDock);
    allocatorDock = new AllocatorDock(this);
    addDockWidget(Qt::RightDockWidgetArea, allocatorDock);

    probeGraphViewer();

    // Closing by a tab's button goes through closeFileTab, which asks mayClose before the tab is
    // removed.
    ui.documents->setMovable(true);
    ui.documents->setTabsClosable(true);
    connect(ui.documents, &QTabWidget::currentChanged, this, &MainWindow::documentChanged);
    connect(ui.documents, &QTabWidget::tabCloseRequested, this, &MainWindow::closeFileTab);

    setupDocks();
    createActions();
    // With no MainWindow group in the state config, the window counts as starting for the first
    // time and gets the default sizes below.
    const bool firstStart = !KSharedConfig::openStateConfig()->hasGroup(QStringLiteral("MainWindow"));
    dataTreeDock->updateMinimumWidth(allocatorDock);
    setupGUI(ToolBar | Keys | Save | Create);
    // This comes after setupGUI, which builds the standard help actions. Before it, connectAction
    // would find no handbook action and return.
    Handbook::connectAction(this);
    if (firstStart) {
        // Nothing saved yet: give the chart and the tree room.
        resize(1100, 760);
        resizeDocks({dataTreeDock}, {380}, Qt::Horizontal);
    }
    keepOnScreen(this);
    statusBar()->hide();
    // Every client merged later makes the window apply its saved settings
    // again, which would show the status bar unless they say it is hidden.
    autoSaveConfigGroup().writeEntry("StatusBar", QStringLiteral("Disabled"));

    // The start page stays until a file is opened, a recording starts or a comparison is shown.
    ui.stackedWidget->setCurrentWidget(ui.openPage);
    // Files dropped anywhere on the window, the start page and the documents
    // included, unless a part of it takes the drop itself.
    setAcceptDrops(true);
}

MainWindow::~MainWindow()
{
    // Each closeTab removes a tab, so the count drops on every pass. No recording is asked about
    // here, unlike on the way through mayClose.
    while (ui.documents->count()) {
        closeTab(ui.documents->currentIndex());
    }
    // The entries are saved into the config's top group, the group createActions loads them from.
    recentFilesAction->saveEntries(KSharedConfig::openConfig()->group(QString()));
}

void MainWindow::probeGraphViewer()
{
    // Only the program's own viewer, never a component of that name from elsewhere.
    if (KParts::ReadOnlyPart *part = Massif::createGraphViewerPart(Massif::graphViewerFactory(), this, this)) {
        // The part serves only as the probe, so its widget is hidden.
        part->widget()->hide();
        return;
    }
    // Without the viewer, the call graph toolbar is taken out of the window and deleted, so no
    // toolbar with nothing to act on is shown.
    KToolBar *callgraphToolBar = toolBar(QStringLiteral("callgraphToolBar"));
    removeToolBar(callgraphToolBar);
    delete callgraphToolBar;
}

void MainWindow::setupDocks()
{
    // The data tree becomes a tab beside the allocators, and raise() makes it the tab that shows.
    tabifyDockWidget(allocatorDock, dataTreeDock);
    dataTreeDock->raise();

    connect(dataTreeDock, &DataTreeDock::itemSelected, this, &MainWindow::selectInDocument);
    connect(dataTreeDock, &DataTreeDock::contextMenuRequested, this, &MainWindow::contextMenuRequested);
    // The current document is parsed again with the new list.
    connect(allocatorDock, &AllocatorDock::allocatorsChanged, this, &MainWindow::reloadCurrentFile);
}

void MainWindow::createActions()
{
    KActionCollection *actions = actionCollection();

    // qOverload picks the openFile that asks for files. The recent-files action needs the overload
    // that takes a URL.
    QAction *openAction = KStandardAction::open(this, qOverload<>(&MainWindow::openFile), actions);
    recentFilesAction = KStandardAction::openRecent(this, qOverload<const QUrl &>(&MainWindow::openFile), actions);
    recentFilesAction->loadEntries(KSharedConfig::openConfig()->group(QString()));

    // The action is added again under file_reload, which is the name documentChanged uses to
    // enable it only for a parsed document.
    QAction *reloadAction = KStandardAction::redisplay(this, &MainWindow::reloadCurrentFile, actions);
    actions->addAction(QStringLiteral("file_reload"), reloadAction);
    reloadAction->setEnabled(false);

    exportAction = new QAction(QIcon::fromTheme(QStringLiteral("document-export")), i18nc("@action", "Export…"), actions);
    exportAction->setToolTip(i18nc("@info:tooltip", "Write the allocation sites or the heap tree of the selected snapshot as CSV"));
    connect(exportAction, &QAction::triggered, this, &MainWindow::exportData);
    actions->addAction(QStringLiteral("file_export"), exportAction);
    exportAction->setEnabled(false);

    // Always in the File menu; it prints the current tab where that tab can.
    // A name of its own: under the standard one, the standard GUI file
    // would also put it first on the main toolbar.
    printAction = KStandardAction::print(this, &MainWindow::printCurrentView, this);
    actions->addAction(QStringLiteral("print_view"), printAction);
    printAction->setEnabled(false);

    closeAction = KStandardAction::close(this, &MainWindow::closeCurrentFile, actions);
    closeAction->setEnabled(false);

    // closeAllWindows closes each window in turn, so queryClose still gets to ask about running
    // recordings before anything goes.
    KStandardAction::quit(qApp, &QApplication::closeAllWindows, actions);
    KStandardAction::preferences(this, &MainWindow::preferences, actions);

    shortenTemplatesAction = new QAction(QIcon::fromTheme(QStringLiteral("shortentemplates")), i18nc("@action", "Shorten Templates"), actions);
    shortenTemplatesAction->setCheckable(true);
    // Toggling reaches slotShortenTemplates, which returns at once when the state already matches
    // the settings. That is how settingsChanged can call setChecked without looping.
    shortenTemplatesAction->setChecked(Settings::shortenTemplates());
    connect(shortenTemplatesAction, &QAction::toggled, this, &MainWindow::slotShortenTemplates);
    actions->addAction(QStringLiteral("shorten_templates"), shortenTemplatesAction);

    selectPeakAction = new QAction(QIcon::fromTheme(QStringLiteral("flag-red")), i18nc("@action", "Select Peak Snapshot"), actions);
    connect(selectPeakAction, &QAction::triggered, this, &MainWindow::selectPeakSnapshot);
    actions->addAction(QStringLiteral("selectPeak"), selectPeakAction);
    selectPeakAction->setEnabled(false);

    // The launcher gets a function rather than a URL. It reads currentDocument at each call and
    // gives an empty URL when no document is current.
    const auto currentFile = [this] {
        return currentDocument ? currentDocument->file() : QUrl();
    };
    comparisons = new ComparisonLauncher(currentFile, this, this);
    connect(comparisons, &ComparisonLauncher::comparisonOpened, this, &MainWindow::showComparison);
    actions->addAction(QStringLiteral("file_compare"), comparisons->compareWithAction());

    // The manager applies the scheme chosen last as it is made, and saves a new choice.
    KColorSchemeManager *colorSchemeManager = KColorSchemeManager::instance();
    KActionMenu *colorSchemes = KColorSchemeMenu::createMenu(colorSchemeManager, this);
    // This follows the colour scheme manager, which has just applied the last chosen scheme, so
    // the first icon theme is picked for that palette.
    IconThemeFollower::follow();
    actions->addAction(QStringLiteral("colorscheme_menu"), colorSchemes);

    // The docks' own toggle actions get names here, which is how the GUI file can place them in a
    // menu.
    actions->addAction(QStringLiteral("toggleDataTree"), dataTreeDock->toggleViewAction());
    actions->addAction(QStringLiteral("toggleAllocators"), allocatorDock->toggleViewAction());

    // The start page's buttons share the actions, so they reach the same slots, only with their
    // own text and 48-pixel icons.
    ui.openFile->setDefaultAction(openAction);
    ui.openFile->setText(i18nc("@action:button", "Open Massif Data File"));
    ui.openFile->setIconSize(QSize(48, 48));

    auto *recordAction = new QAction(QIcon::fromTheme(QStringLiteral("media-record")), i18nc("@action", "Record…"), actions);
    recordAction->setToolTip(i18nc("@info:tooltip", "Run a program under massif and watch its heap while it runs"));
    connect(recordAction, &QAction::triggered, this, &MainWindow::recordProgram);
    actions->addAction(QStringLiteral("file_record"), recordAction);
    ui.recordProgram->setDefaultAction(recordAction);
    ui.recordProgram->setText(i18nc("@action:button", "Record a Program…"));
    ui.recordProgram->setIconSize(QSize(48, 48));
}

void MainWindow::openFile()
{
    const QList<QUrl> files = askForMassifFiles(this);
    // Each file gets its own tab and the last one ends up current. An empty list opens nothing.
    for (const QUrl &file : files) {
        openFile(file);
    }
}

void MainWindow::openFile(const QUrl &file)
{
    int index = -1;
    // This looks for a tab that already shows the URL. qobject_cast gives null for a comparison's
    // tab, so comparisons are never matched.
    for (int i = 0; i < ui.documents->count(); ++i) {
        // Comparisons share the tab bar.
        const auto *open = qobject_cast<DocumentWidget *>(ui.documents->widget(i));
        if (open && open->file() == file) {
            index = i;
            break;
        }
    }

    // A new document is made even when the file is open already. The old tab is then replaced in
    // place: with the file at index 2, tab 2 is made current, closed, and the new document is
    // inserted at 2.
    auto *document = new DocumentWidget(file, allocatorDock->allocators(), documentTabFactories(), this, this);
    // An "&" in a tab title marks a shortcut; doubled, it shows as it is.
    QString title = file.fileName();
    title.replace(QLatin1Char('&'), QLatin1String("&&"));
    if (index == -1) {
        index = ui.documents->addTab(document, title);
    } else {
        ui.documents->setCurrentIndex(index);
        // The old tab is closed without mayClose, so nothing is asked when a file is read again.
        closeTab(ui.documents->currentIndex());
        ui.documents->insertTab(index, document, title);
    }
    ui.documents->setCurrentIndex(index);

    // currentChanged may reach documentChanged while the file still loads. This second call
    // updates the actions and the dock once it is parsed.
    connect(document, &DocumentWidget::loadingFinished, this, &MainWindow::documentChanged);
    connect(document, &DocumentWidget::requestClose, this, &MainWindow::closeRequested);
    // Both sides name this document's file. Only the snapshot numbers tell baseline and current
    // apart.
    connect(document, &DocumentWidget::compareSnapshotsRequested, this, [this, document](qint64 baseline, qint64 current) {
        comparisons->compare({document->file(), baseline}, {document->file(), current});
    });

    recentFilesAction->addUrl(file, QString());
    // Comparisons of the file read it again with it.
    comparisons->fileOpened(file);
    ui.stackedWidget->setCurrentWidget(ui.displayPage);
}

void MainWindow::reloadCurrentFile()
{
    // reloadCurrentFile also runs when the allocator list changes. The new list reaches the parse
    // because openFile hands allocatorDock->allocators() to the new document. A document with no
    // valid URL, such as a recording with no file yet, is left as it is.
    if (currentDocument && currentDocument->file().isValid()) {
        openFile(currentDocument->file());
    }
}

void MainWindow::closeTab(int index)
{
    QWidget *document = ui.documents->widget(index);
    // A script or shortcut may ask with no file open.
    if (!document) {
        return;
    }
    // deleteLater keeps the widget alive while removeTab fires currentChanged. documentChanged
    // then still unmerges and disconnects currentDocument, which points at this widget until it is
    // replaced.
    document->deleteLater();
    ui.documents->removeTab(index);
}

void MainWindow::compareFiles(const QUrl &baseline, const QUrl &current)
{
    // -1 on both sides means no snapshot is chosen, the same value saveProperties writes for a
    // document with none selected.
    comparisons->compare({baseline, -1}, {current, -1});
    ui.stackedWidget->setCurrentWidget(ui.displayPage);
}

void MainWindow::closeCurrentFile()
{
    // Closing by the action and by a tab's button both ask mayClose first.
    if (mayClose(ui.documents->currentIndex())) {
        closeTab(ui.documents->currentIndex());
    }
}

void MainWindow::closeFileTab(int idx)
{
    if (mayClose(idx)) {
        closeTab(idx);
    }
}

bool MainWindow::mayClose(int index)
{
    // Only the session of this tab's widget is handed to confirmStop, which decides whether the
    // tab may go.
    return RecordingSession::confirmStop({RecordingSession::of(ui.documents->widget(index))}, this);
}

bool MainWindow::queryClose()
{
    // All tabs' sessions go into one list, so one confirmation covers the whole window. false
    // keeps the window open.
    QList<RecordingSession *> sessions;
    for (int i = 0; i < ui.documents->count(); ++i) {
        sessions << RecordingSession::of(ui.documents->widget(i));
    }
    return RecordingSession::confirmStop(sessions, this);
}

void MainWindow::recordProgram()
{
    RecordDialog dialog(this);
    dialog.setOptions(loadRecordOptions(), recentRecordedPrograms());
    // The options are saved only when the dialog is accepted, and the recording starts with the
    // options just saved.
    if (dialog.exec() == QDialog::Accepted) {
        saveRecordOptions(dialog.options());
        record(dialog.options());
    }
}

void MainWindow::record(const RecordOptions &options)
{
    auto *session = new RecordingSession(options, allocatorDock->allocators(), documentTabFactories(), this, this);
    DocumentWidget *document = session->document();
    QString title = document->title();
    title.replace(QLatin1Char('&'), QLatin1String("&&"));
    // The tab carries the record icon until titleChanged clears it.
    ui.documents->setCurrentIndex(ui.documents->addTab(document, QIcon::fromTheme(QStringLiteral("media-record")), title));
    ui.stackedWidget->setCurrentWidget(ui.displayPage);
    connect(document, &DocumentWidget::loadingFinished, this, &MainWindow::documentChanged);
    connect(document, &DocumentWidget::requestClose, this, &MainWindow::closeRequested);
    // Snapshots of the recording compare once its file is there.
    connect(document, &DocumentWidget::compareSnapshotsRequested, this, [this, document](qint64 baseline, qint64 current) {
        // Until massif's file is there, the URL is invalid and a request to compare does nothing.
        if (document->file().isValid()) {
            comparisons->compare({document->file(), baseline}, {document->file(), current});
        }
    });
    // The data tree follows each update of the data, its filter and expanded rows kept.
    connect(document, &DocumentWidget::dataReplaced, this, [this, document] {
        // Only the current document drives the dock. Another one's data reaches it through
        // setFileData in documentChanged when its tab becomes current.
        if (document == currentDocument) {
            dataTreeDock->replaceFileData(document->data(), document->selectedItem());
        }
    });
    // Once massif's file is the document's, the tab is that of any open file.
    connect(document, &DocumentWidget::titleChanged, this, [this, document](QString text) {
        const int at = ui.documents->indexOf(document);
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        ui.documents->setTabText(at, text);
        ui.documents->setTabIcon(at, QIcon());
        if (document == currentDocument) {
            refreshCaption();
        }
    });
    // The recording's file joins the recent files only when the session reports its final file.
    connect(session, &RecordingSession::finalFile, this, [this](const QUrl &file) {
        recentFilesAction->addUrl(file, QString());
    });
    // start() comes last, after every connection, so the handlers above are in place before the
    // session runs.
    session->start();
}

void MainWindow::showComparison(ComparisonWidget *comparison)
{
    // An "&" in a tab title marks a shortcut; doubled, it shows as it is.
    const auto tabTitle = [](QString text) {
        return text.replace(QLatin1Char('&'), QLatin1String("&&"));
    };
    // tabTitle is also copied into the titleChanged lambda below, so later titles get their "&"
    // doubled too.
    const int index = ui.documents->addTab(comparison, QIcon::fromTheme(QStringLiteral("document-compare")), tabTitle(comparison->title()));
    ui.documents->setCurrentIndex(index);
    connect(comparison, &ComparisonWidget::requestClose, this, &MainWindow::closeRequested);
    connect(comparison, &ComparisonWidget::titleChanged, this, [this, comparison, tabTitle](const QString &text) {
        const int at = ui.documents->indexOf(comparison);
        // After the tab has been closed, indexOf gives -1 and the new title is dropped.
        if (at != -1) {
            ui.documents->setTabText(at, tabTitle(text));
        }
    });
}

void MainWindow::closeRequested()
{
    auto *document = qobject_cast<QWidget *>(sender());
    // The sender may no longer have a tab, and then indexOf gives -1 and nothing is closed.
    const int index = ui.documents->indexOf(document);
    if (index != -1 && mayClose(index)) {
        closeTab(index);
    }
}

void MainWindow::documentChanged()
{
    // Updates stay off from clearing the dock to filling it again, so the window is not repainted
    // in between.
    setUpdatesEnabled(false);
    auto *shown = qobject_cast<DocumentWidget *>(ui.documents->currentWidget());
    // A document that has finished loading is merged already, and its tabs
    // merge themselves: merging it again would rebuild every menu for nothing.
    const bool remerge = shown != currentDocument;
    if (currentDocument) {
        // The dock is cleared even when the same document stays current, because setFileData below
        // fills it again with that document's data and selection.
        dataTreeDock->clear();
        if (remerge) {
            currentDocument->unmergeGuiClient(guiFactory());
            // The old document's signals are disconnected so it no longer drives the dock, the
            // context menu or the print action.
            disconnect(currentDocument, &DocumentWidget::modelItemSelected, dataTreeDock, &DataTreeDock::selectItem);
            disconnect(currentDocument, &DocumentWidget::contextMenuRequested, this, &MainWindow::contextMenuRequested);
            disconnect(currentDocument, &DocumentWidget::printableChanged, this, &MainWindow::updatePrintAction);
        }
    }

    currentDocument = shown;
    refreshCaption();

    const bool parsed = currentDocument && currentDocument->isParsed();
    actionCollection()->action(QStringLiteral("file_reload"))->setEnabled(parsed);
    // An xtree file has no time, hence no peak, in either form.
    const FileData *data = parsed ? currentDocument->data() : nullptr;
    // Only a parsed run with snapshots over time has a peak. Data that is null, an xtree or a
    // callgrind xtree leaves the action disabled.
    selectPeakAction->setEnabled(data && !data->isXtree() && !data->callgrindXtree());
    exportAction->setEnabled(parsed);
    // Close is enabled for any tab, comparisons included, while currentDocument is null for a
    // comparison.
    closeAction->setEnabled(ui.documents->currentWidget());

    if (currentDocument) {
        // The data may still be null while the file loads. The loadingFinished connection then
        // runs this again with the parsed data.
        dataTreeDock->setFileData(currentDocument->data(), currentDocument->selectedItem());
        if (remerge) {
            currentDocument->mergeGuiClient(guiFactory());
            connect(currentDocument, &DocumentWidget::modelItemSelected, dataTreeDock, &DataTreeDock::selectItem);
            connect(currentDocument, &DocumentWidget::contextMenuRequested, this, &MainWindow::contextMenuRequested);
            connect(currentDocument, &DocumentWidget::printableChanged, this, &MainWindow::updatePrintAction);
        }
    } else if (!ui.documents->currentWidget()) {
        // The start page comes back only when no tab is left. A comparison tab keeps the display
        // page.
        ui.stackedWidget->setCurrentWidget(ui.openPage);
    }
    updatePrintAction();
    if (comparisons) {
        comparisons->updateAction();
    }
    setUpdatesEnabled(true);
}

void MainWindow::updatePrintAction()
{
    // This is also connected to the current document's printableChanged, so the action follows
    // what its current view can print.
    printAction->setEnabled(currentDocument && currentDocument->canPrint());
}

void MainWindow::printCurrentView()
{
    if (currentDocument) {
        currentDocument->print();
    }
}

void MainWindow::refreshCaption()
{
    if (currentDocument && currentDocument->isParsed()) {
        // The title is plain text, but "[*]" in it stands for the modified
        // marker; doubled, a "[*]" of the command shows as it is.
        QString command = currentDocument->data()->command();
        // For example, the command "run [*] x" becomes "run [*][*] x", which the title shows as
        // "run [*] x".
        command.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
        setWindowTitle(i18nc("@title:window", "Evaluation of %1 (%2)", command, currentDocument->title()));
    } else {
        setWindowTitle(QString());
    }
}

void MainWindow::preferences()
{
    // If a dialog named "settings" exists, it is shown again instead of a second one being made.
    // The settingsChanged connection is therefore made only once, on creation.
    if (KConfigDialog::showDialog(QStringLiteral("settings"))) {
        return;
    }
    auto *dialog = new ConfigDialog(this);
    connect(dialog, &KConfigDialog::settingsChanged, this, &MainWindow::settingsChanged);
    dialog->show();
}

void MainWindow::slotShortenTemplates(bool shorten)
{
    // This guard ends the loop in which settingsChanged sets the action's checked state and the
    // toggled signal comes back here.
    if (shorten == Settings::shortenTemplates()) {
        return;
    }
    Settings::setShortenTemplates(shorten);
    settingsChanged();
}

void MainWindow::settingsChanged()
{
    // When the dialog changed the setting, the toolbar toggle is brought in line. Its toggled
    // signal then stops at slotShortenTemplates's guard.
    if (Settings::shortenTemplates() != shortenTemplatesAction->isChecked()) {
        shortenTemplatesAction->setChecked(Settings::shortenTemplates());
    }
    applyFormattingSettings();
    // The toolbar toggle changes the settings without the dialog, which saves its own.
    Settings::self()->save();
    if (currentDocument) {
        currentDocument->settingsChanged();
    }
    // Precision and template shortening change how wide rows are, so the docks' minimum width is
    // worked out again.
    dataTreeDock->updateMinimumWidth(allocatorDock);
    dataTreeDock->settingsChanged();
}

void MainWindow::selectInDocument(const ModelItem &item)
{
    if (currentDocument) {
        currentDocument->selectModelItem(item);
    }
}

void MainWindow::selectPeakSnapshot()
{
    // The snapshot that the views open on, whose heap tree they can show.
    const FileData *data = currentDocument->data();
    // A ModelItem with no tree node stands for the snapshot alone. The peak's detailed snapshot is
    // preferred when there is one, and the plain peak is used otherwise.
    const ModelItem peak(nullptr, data->peakTree() ? data->peakTree() : data->peak());
    // This is reached only while the action is enabled, which documentChanged allows only with
    // parsed data from a run.
    dataTreeDock->showItem(peak);
    // Also when its row was current already, or is hidden by the filter.
    currentDocument->selectModelItem(peak);
}

void MainWindow::contextMenuRequested(const ModelItem &item, QMenu *menu)
{
    if (item.second && currentDocument) {
        // Snapshot entries come first, for any item with a snapshot. A node's entries follow only
        // when the item has a tree node.
        comparisons->addSnapshotEntries(currentDocument->file(), currentDocument->data(), item.second, menu);
    }
    if (!item.first) {
        return;
    }
    const QByteArray function = labelFunction(item.first->label());
    QByteArray title = function;
    // A title over 40 bytes is cut. A 45-byte function name keeps its first 40 bytes plus "...",
    // 43 in all.
    if (title.size() > 40) {
        title = title.left(40) + "...";
    }
    menu->setTitle(QString::fromUtf8(title));
    // The function part: it is what the parse compares allocators with, so marking folds.
    allocatorDock->addMarkEntry(menu, QString::fromUtf8(function));

    const QByteArray label = item.first->label();
    if (SourceLocationOpener::canOpen(label)) {
        QAction *openSource = menu->addAction(QIcon::fromTheme(QStringLiteral("document-open")), i18nc("@action", "Open Source Location"));
        // The URL is taken when the menu opens, so the action keeps opening against that document
        // even after the current tab changes.
        const QUrl document = currentDocument ? currentDocument->file() : QUrl();
        connect(openSource, &QAction::triggered, this, [this, label, document]() {
            // After the menu has closed: the opener may show a message box.
            QTimer::singleShot(0, this, [this, label, document]() {
                // The last argument opens the preferences at the source folders. preferences()
                // makes or shows the dialog before it is looked up by name.
                SourceLocationOpener::open(this, label, document, [this]() {
                    preferences();
                    if (auto *dialog = qobject_cast<ConfigDialog *>(KConfigDialog::exists(QStringLiteral("settings")))) {
                        dialog->showSourceFolders();
                    }
                });
            });
        });
    }
}

void MainWindow::saveProperties(KConfigGroup &group)
{
    SessionTabs session;
    for (int i = 0; i < ui.documents->count(); ++i) {
        SessionTabs::Tab tab;
        QWidget *widget = ui.documents->widget(i);
        if (const auto *document = qobject_cast<DocumentWidget *>(widget)) {
            // Skipped tabs leave no entry, so positions in the saved list can differ from tab
            // indexes.
            if (document->file().isEmpty()) {
                // A recording still running: there is no file to open again.
                continue;
            }
            tab.file = document->file();
            // By class, which neither translations nor new views change.
            const auto *views = document->findChild<QTabWidget *>();
            const QWidget *view = views ? views->currentWidget() : nullptr;
            tab.view = view ? QString::fromLatin1(view->metaObject()->className()) : QString();
            const Massif::SnapshotItem *snapshot = document->selectedItem().second;
            // -1 is saved when no snapshot is selected.
            tab.snapshot = snapshot ? qint64(snapshot->number()) : qint64(-1);
        } else if (const auto *comparison = qobject_cast<ComparisonWidget *>(widget)) {
            tab.kind = SessionTabs::Tab::Kind::Comparison;
            tab.baseline = comparison->baseline().file;
            tab.baselineSnapshot = comparison->baseline().snapshot;
            tab.file = comparison->current().file;
            tab.snapshot = comparison->current().snapshot;
        } else {
            continue;
        }
        if (i == ui.documents->currentIndex()) {
            // The current tab is recorded as its position among the saved entries. With tabs
            // [running recording, file A (current)], A is saved at 0 and current becomes 0.
            session.current = int(session.tabs.size());
        }
        session.tabs.append(tab);
    }
    session.write(group);
}

void MainWindow::readProperties(const KConfigGroup &group)
{
    QStringList gone;
    QWidget *currentTab = nullptr;
    const SessionTabs session = SessionTabs::read(group);
    for (int i = 0; i < session.tabs.size(); ++i) {
        const SessionTabs::Tab &tab = session.tabs.at(i);
        // A tab opens only when every one of its files is valid and not gone. Each gone file's
        // name is listed once, however many tabs name it.
        bool complete = true;
        for (const QUrl &file : tab.files()) {
            if (!file.isValid()) {
                complete = false;
            } else if (isGone(file)) {
                const QString name = file.toDisplayString(QUrl::PreferLocalFile);
                if (!gone.contains(name)) {
                    gone << name;
                }
                complete = false;
            }
        }
        if (!complete) {
            continue;
        }
        if (tab.kind == SessionTabs::Tab::Kind::Document) {
            openFile(tab.file);
            // openFile makes the new document current, so currentWidget() is the tab just opened.
            if (auto *document = qobject_cast<DocumentWidget *>(ui.documents->currentWidget())) {
                SessionTabs::restoreView(document, tab, [this, document](const ModelItem &item) {
                    // The item reaches the dock only while that document is still current, because
                    // later tabs may have been opened meanwhile.
                    if (document == currentDocument) {
                        dataTreeDock->showItem(item);
                    }
                });
            }
        } else {
            comparisons->compare({tab.baseline, tab.baselineSnapshot}, {tab.file, tab.snapshot});
            ui.stackedWidget->setCurrentWidget(ui.displayPage);
        }
        if (i == session.current) {
            // The widget is kept rather than an index, because each later tab becomes current as
            // it opens. When the saved current tab was skipped, the last tab opened stays current.
            currentTab = ui.documents->currentWidget();
        }
    }
    if (currentTab) {
        ui.documents->setCurrentWidget(currentTab);
    }
    if (!gone.isEmpty()) {
        // One message for all, once the window is there.
        QTimer::singleShot(0, this, [this, gone] {
            // The singular or plural heading is chosen by the number of gone files.
            KMessageBox::errorList(this,
                                   i18ncp("@info", "A file of the last session is gone:", "Files of the last session are gone:", gone.size()),
                                   gone,
                                   i18nc("@title:window", "Files Not Found"));
        });
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag that carries URLs is accepted. Whether they are usable is only checked on the drop.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> files = KUrlMimeData::urlsFromMimeData(event->mimeData());
    if (files.isEmpty()) {
        return;
    }
    // The position is mapped to global coordinates so the menu pops up where the file was dropped.
    event->acceptProposedAction();
    openDropped(files, mapToGlobal(event->position().toPoint()));
}

void MainWindow::openDropped(const QList<QUrl> &files, const QPoint &globalPos)
{
    const DocumentWidget *shown = qobject_cast<DocumentWidget *>(ui.documents->currentWidget());
    // Several files, no current document (a comparison or no tab), or the start page: each file
    // just opens.
    if (files.size() != 1 || !shown || ui.stackedWidget->currentWidget() != ui.displayPage) {
        for (const QUrl &file : files) {
            openFile(file);
        }
        return;
    }
    // The menu is parented to the window and deletes itself once closed, after an entry was chosen
    // or it was dismissed.
    auto *menu = new DroppedFileMenu(files.constFirst(), shown->file(), this);
    connect(menu, &DroppedFileMenu::openRequested, this, qOverload<const QUrl &>(&MainWindow::openFile));
    connect(menu, &DroppedFileMenu::compareRequested, this, &MainWindow::compareFiles);
    // Shown after the drop has ended, not inside it: the source of the drag
    // waits for the drop to end.
    QTimer::singleShot(0, menu, [menu, globalPos] {
        menu->popup(globalPos);
    });
}

void MainWindow::exportData()
{
    // The snapshot selected in the data tree, or the one of its selected node.
    exportAsCsv(this, currentDocument ? currentDocument->data() : nullptr, dataTreeDock->currentItem());
}
