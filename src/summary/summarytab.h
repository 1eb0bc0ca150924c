/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef SUMMARYTAB_H
#define SUMMARYTAB_H

#include "documenttabinterface.h"

#include <memory>

class QCheckBox;
class QTextBrowser;
class QUrl;
class SummaryPage;

/**
 * The first page of a document: what takes the memory at the peak, what the
 * last snapshot still holds and which sites keep growing, in words. Every
 * snapshot and site it names is a link that selects it in every view.
 */
class SummaryTab : public DocumentTabInterface
{
    Q_OBJECT
public:
    SummaryTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent = nullptr);
    ~SummaryTab() override;

    void settingsChanged() override;
    void setTimeRangeShown(double from, double to) override;

    /// The program is still running, as in a live recording: the last snapshot is not its end.
    void setProgramRunning(bool running) override;

    /// How far the page is scrolled and whether it judges the chart's range only.
    QVariant viewState() const override;
    void restoreViewState(const QVariant &state) override;

    QTextBrowser *view() const
    {
        return m_view;
    }
    QCheckBox *rangeCheckBox() const
    {
        return m_rangeBox;
    }

public Q_SLOTS:
    void selectModelItem(const Massif::ModelItem &item) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void linkClicked(const QUrl &link);
    void showPrintPreviewDialog();

    std::unique_ptr<SummaryPage> m_page;
    QTextBrowser *m_view;
    QCheckBox *m_rangeBox;
    double m_rangeFrom = 0.0;
    double m_rangeTo = 0.0;
    bool m_rangeNarrower = false;
    // A scroll position restored before the page was laid out at its size;
    // taken up as the page's height becomes known, until the user scrolls.
    int m_pendingScroll = -1;
};

#endif
