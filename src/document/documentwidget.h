/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef DOCUMENTWIDGET_H
#define DOCUMENTWIDGET_H

#include "modelitem.h"

#include <KXMLGUIClient>

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DocumentTabFactory;
class DocumentTabInterface;
class QAction;
class QTimer;
class KMessageWidget;
class KXMLGUIFactory;
class QFileSystemWatcher;
class QIcon;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace Massif {
class FileData;
class ParseWorker;
} // namespace Massif

/**
 * One open massif file: loads it on a thread of its own, then shows the tabs
 * its factories make, or the error that stopped it.
 */
class DocumentWidget
    : public QWidget
    , public KXMLGUIClient
{
    Q_OBJECT
public:
    using TabFactories = QList<std::shared_ptr<const DocumentTabFactory>>;

    /// The tabs are those @p tabFactories make, in their order.
    DocumentWidget(const QUrl &file,
                   const QStringList &customAllocators,
                   const TabFactories &tabFactories,
                   KXMLGUIClient *guiParent,
                   QWidget *parent = nullptr);
    /// A document that waits for its data, which replaceData() gives: a recording's, named @p title.
    DocumentWidget(const QString &title,
                   const QStringList &customAllocators,
                   const TabFactories &tabFactories,
                   KXMLGUIClient *guiParent,
                   QWidget *parent = nullptr);
    ~DocumentWidget() override;

    /// How a replacement's file is taken.
    enum class Replacement {
        /// A passing state, such as a live dump: the document keeps its file.
        Live,
        /// The file is the document's from now on.
        Final,
    };

    /**
     * Parses @p file and shows its data in place of the data shown, in the same
     * tabs' places, keeping the current tab and the selection (the snapshot at
     * the same time and the same heap tree node, where they still are). While
     * one is parsed or built, only the last file asked for follows. A live
     * file that cannot be read is skipped: the data shown stays.
     */
    void replaceData(const QUrl &file, Replacement replacement = Replacement::Live);
    /// Whether a replacement is being parsed or built.
    bool isReplacing() const
    {
        return m_replacing;
    }
    /// How long a file must rest after a change before it is read again.
    static constexpr int ChangeSettleMilliseconds = 300;

    /// The name given to the document, or that of its file.
    QString title() const;
    /// Whether the program whose file this is still runs, as in a live
    /// recording; the tabs are told, those to come too.
    void setProgramRunning(bool running);
    /// Puts @p panel below the tabs, resizable against them; the document owns it.
    void addPanel(QWidget *panel);
    /// Shows @p message in place of the tabs, or in place of the waiting page.
    void showFailure(const QString &title, const QString &message);

    Massif::FileData *data() const
    {
        return m_data;
    }
    QUrl file() const
    {
        return m_file;
    }
    bool isParsed() const
    {
        return m_loaded;
    }

    void settingsChanged();
    void selectModelItem(const Massif::ModelItem &item);
    /// What the tabs show as selected: the peak when loaded, then the last selection.
    Massif::ModelItem selectedItem() const
    {
        return m_selectedItem;
    }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    /// Whether the current tab can print what it shows.
    bool canPrint() const;
    /// Prints the current tab, as its own print action does.
    void print();

    void mergeGuiClient(KXMLGUIFactory *factory);
    void unmergeGuiClient(KXMLGUIFactory *factory);

Q_SIGNALS:
    void loadingFinished();
    void modelItemSelected(const Massif::ModelItem &item);
    void contextMenuRequested(const Massif::ModelItem &item, QMenu *menu);
    /// Two snapshots of this document's file to compare, numbered as in the file.
    void compareSnapshotsRequested(qint64 baseline, qint64 current);
    void requestClose();
    /// The tabs show a replacement's data: data() and selectedItem() are new,
    /// and the data before is deleted once this returns.
    void dataReplaced();
    /// The document took a file of its own in place of the name it was given:
    /// title() is now @p title, the file's name.
    void titleChanged(const QString &title);
    /// A replacement could not be read; the data shown stays.
    void replacementFailed(const QString &message);
    /// Another tab became current, or what the current tab can do changed.
    void printableChanged();

private Q_SLOTS:
    void stopParser();
    void parserFinished(const QUrl &file, Massif::FileData *data);
    void setProgress(int value);
    void setRange(int minimum, int maximum);
    void showError(const QString &title, const QString &error);
    void slotTabChanged(int tab);
    void buildNextStep();

private:
    DocumentWidget(const QUrl &file,
                   const QString &title,
                   const QStringList &customAllocators,
                   const TabFactories &tabFactories,
                   KXMLGUIClient *guiParent,
                   QWidget *parent);
    void setUp();
    void buildLoadingPage();
    void addTab(const DocumentTabFactory &factory);
    /// Puts @p tab in at @p index, or last.
    void installTab(DocumentTabInterface *tab, const DocumentTabFactory &factory, int index = -1);
    /// Builds the tabs of @p data beside the shown ones, then swaps them in.
    void buildReplacement(const QUrl &file, Massif::FileData *data);
    /// Lays out and draws off screen the new tab that is to show.
    void layOutIncomingShownTab();
    void swapInReplacement(const QUrl &file);
    /// Swaps in every tab at once, when the replacement's tabs are not those shown.
    void swapInAllTabs(const QUrl &file);
    /// Shows the replacement's data: the selection found in it, its file the document's own if final.
    void takeIncomingData(const QUrl &file);
    /// Puts the tab built for the replacement in the place of @p stale, if still there.
    void swapTab(DocumentTabInterface *stale);
    /// Hands the replaced data to its thread to free, once no tab shows it.
    void retireData();
    /// Makes @p file the document's own; a recording's name gives way to it.
    void takeFile(const QUrl &file);
    /// Ends a replacement, and begins the one asked for meanwhile.
    void endReplacement();
    /// Watches the document's file, when local, for another program rewriting it.
    void watchFile();
    /// The file changed on disk: reads it again, or offers to, as the settings say.
    void fileChangedOnDisk();
    QList<DocumentTabInterface *> documentTabs() const;
    /// The tabs that show data(): all but those still waiting for their swap.
    QList<DocumentTabInterface *> currentDataTabs() const;
    /// The shown tabs and those built for a replacement: what does not depend on the data reaches them all.
    QList<DocumentTabInterface *> everyTab() const;
    QAction *currentPrintAction() const;

    Massif::FileData *m_data = nullptr;
    Massif::ParseWorker *m_parseWorker = nullptr;
    QUrl m_file;
    QString m_title;
    QStringList m_customAllocators;
    TabFactories m_tabFactories;
    DocumentTabInterface *m_currentTab = nullptr;
    QStackedWidget *m_stack = nullptr;
    QTabWidget *m_tabs = nullptr;
    KMessageWidget *m_errorMessage = nullptr;
    QLabel *m_loadingMessage = nullptr;
    QProgressBar *m_loadingProgressBar = nullptr;
    QToolButton *m_stopParserButton = nullptr;
    bool m_loaded = false;
    Massif::ModelItem m_selectedItem {nullptr, nullptr};
    /// What is left to build of a parsed file, a step per turn of the event loop.
    QList<std::function<void()>> m_buildSteps;
    QTimer *m_buildTimer = nullptr;

    bool m_programRunning = false;
    bool m_replacing = false;
    Replacement m_replacement = Replacement::Live;
    /// Asked for while a replacement was under way.
    QUrl m_nextFile;
    Replacement m_nextReplacement = Replacement::Live;
    /// The replacement's data and tabs, until they are swapped in.
    Massif::FileData *m_incoming = nullptr;
    QList<std::pair<DocumentTabInterface *, std::shared_ptr<const DocumentTabFactory>>> m_incomingTabs;
    /// Shown tabs whose replacement is built and waits for its turn.
    struct PendingSwap
    {
        DocumentTabInterface *stale;
        DocumentTabInterface *fresh;
        std::shared_ptr<const DocumentTabFactory> factory;
    };
    QList<PendingSwap> m_pendingSwaps;
    /// The data replaced, which the tabs waiting for their swap still show.
    Massif::FileData *m_retiredData = nullptr;
    /// The time range a tab shows last, for the tabs made since.
    std::optional<std::pair<double, double>> m_shownRange;
    QSplitter *m_splitter = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    /// Lets a writer finish before the file is read again.
    QTimer *m_changeTimer = nullptr;
    KMessageWidget *m_changedMessage = nullptr;
};

#endif
