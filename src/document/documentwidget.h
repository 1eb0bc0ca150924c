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

class DocumentTabFactory;
class DocumentTabInterface;
class QAction;
class QTimer;
class KMessageWidget;
class KXMLGUIFactory;
class QIcon;
class QLabel;
class QMenu;
class QProgressBar;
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
    ~DocumentWidget() override;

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
    void buildLoadingPage();
    void addTab(const DocumentTabFactory &factory);
    QList<DocumentTabInterface *> documentTabs() const;
    QAction *currentPrintAction() const;

    Massif::FileData *m_data = nullptr;
    Massif::ParseWorker *m_parseWorker = nullptr;
    QUrl m_file;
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
};

#endif
