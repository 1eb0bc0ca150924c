/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_RECORDDIALOG_H
#define MASSIF_RECORDDIALOG_H

#include "recordoptions.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

namespace Massif {

/**
 * Asks what to record and how: the program, its arguments, folder and
 * environment, massif's options each with a line on what it does, and the
 * output file. It shows the command that will run, to copy into a terminal.
 */
class RecordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecordDialog(QWidget *parent = nullptr);

    /// Fills the fields; @p recentPrograms are offered with the program.
    void setOptions(const RecordOptions &options, const QStringList &recentPrograms = {});
    /// What the fields say; the arguments as far as they split.
    RecordOptions options() const;
    /// The command that will run, as shown.
    QString commandLine() const;
    /// Why the fields do not make a command, or empty.
    QString problem() const;

private:
    void updateCommand();
    void chooseProgram();
    void chooseFolder();
    void chooseOutputFile();
    QWidget *explained(QWidget *field, const QString &explanation);

    QComboBox *m_program;
    QLineEdit *m_arguments;
    QLineEdit *m_folder;
    QPlainTextEdit *m_environment;
    QComboBox *m_measure;
    QSpinBox *m_detailedFrequency;
    QSpinBox *m_maxSnapshots;
    QSpinBox *m_depth;
    QDoubleSpinBox *m_threshold;
    QDoubleSpinBox *m_peakInaccuracy;
    QComboBox *m_timeUnit;
    QPlainTextEdit *m_allocFunctions;
    QPlainTextEdit *m_ignoreFunctions;
    QLineEdit *m_valgrindOptions;
    QRadioButton *m_defaultOutput;
    QRadioButton *m_chosenOutput;
    QLineEdit *m_outputFile;
    QLineEdit *m_command;
    QLabel *m_problem;
    QDialogButtonBox *m_buttons;
};

} // namespace Massif

#endif
