/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recorddialog.h"

#include <KLocalizedString>

#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace Massif {

namespace {

/// Non-empty lines of a text field, trimmed.
QStringList linesOf(const QPlainTextEdit *edit)
{
    // A line that is empty or only whitespace is dropped, and kept lines lose their outer spaces:
    // "  A=1 \n\n B=2" gives A=1 and B=2.
    QStringList lines;
    const QStringList all = edit->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : all) {
        if (!line.trimmed().isEmpty()) {
            lines << line.trimmed();
        }
    }
    return lines;
}

// Tab moves focus instead of inserting a tab, and the height is fixed at three text lines plus 12
// pixels, so these lists scroll rather than push the form taller.
QPlainTextEdit *listEdit(const QString &name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 12);
    return edit;
}

QToolButton *browseButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    button->setToolTip(i18nc("@info:tooltip", "Choose…"));
    return button;
}

// Each widget is reparented into the new box; tool buttons get stretch 0 and keep their size,
// while every other widget gets stretch 1 and shares the width.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets) {
        widget->setParent(box);
        layout->addWidget(widget, widget->inherits("QToolButton") ? 0 : 1);
    }
    return box;
}

} // namespace

// The change signals are connected only after every widget exists, since updateCommand() reads
// them all and setup calls such as addItems() already emit change signals; setOptions() comes last
// so the fields and the command start from the defaults.
RecordDialog::RecordDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(i18nc("@title:window", "Record a Program"));

    auto *programBox = new QGroupBox(i18nc("@title:group", "Program"), this);
    auto *programForm = new QFormLayout(programBox);
    m_program = new QComboBox(programBox);
    m_program->setObjectName(QStringLiteral("program"));
    m_program->setEditable(true);
    // Typed text is not added to the list, so its items stay exactly the recent programs handed to
    // setOptions().
    m_program->setInsertPolicy(QComboBox::NoInsert);
    m_program->lineEdit()->setPlaceholderText(i18nc("@info:placeholder", "A path, or a name found on PATH"));
    auto *chooseProgramButton = browseButton(programBox);
    connect(chooseProgramButton, &QToolButton::clicked, this, &RecordDialog::chooseProgram);
    programForm->addRow(i18nc("@label:listbox", "Program:"), row(programBox, {m_program, chooseProgramButton}));
    m_arguments = new QLineEdit(programBox);
    m_arguments->setObjectName(QStringLiteral("arguments"));
    programForm->addRow(i18nc("@label:textbox", "Arguments:"),
                        explained(m_arguments, i18nc("@info", "Split as a shell would, but never run by one: $, * and ~ stay as typed.")));
    m_folder = new QLineEdit(programBox);
    m_folder->setObjectName(QStringLiteral("workingFolder"));
    m_folder->setPlaceholderText(i18nc("@info:placeholder", "The current folder"));
    auto *chooseFolderButton = browseButton(programBox);
    connect(chooseFolderButton, &QToolButton::clicked, this, &RecordDialog::chooseFolder);
    programForm->addRow(i18nc("@label:textbox", "Working folder:"), row(programBox, {m_folder, chooseFolderButton}));
    m_environment = listEdit(QStringLiteral("environment"), i18nc("@info:placeholder", "NAME=VALUE, one a line"), programBox);
    programForm->addRow(i18nc("@label:textbox", "Environment:"), m_environment);

    auto *massifBox = new QGroupBox(i18nc("@title:group", "Massif"), this);
    auto *massifForm = new QFormLayout(massifBox);
    m_measure = new QComboBox(massifBox);
    m_measure->setObjectName(QStringLiteral("measure"));
    // options() and setOptions() turn this index into RecordMeasure and back by plain casts, so
    // the items must stay in that enum's order.
    m_measure->addItems({i18nc("@item:inlistbox", "Heap"), i18nc("@item:inlistbox", "Heap and stacks"), i18nc("@item:inlistbox", "Pages")});
    massifForm->addRow(i18nc("@label:listbox", "Measure:"),
                       explained(m_measure, i18nc("@info", "Heap blocks; also stacks (--stacks=yes, slow); or all pages (--pages-as-heap=yes).")));
    m_detailedFrequency = new QSpinBox(massifBox);
    m_detailedFrequency->setObjectName(QStringLiteral("detailedFrequency"));
    // setValue() clamps to this range, so a value from setOptions() outside it is changed silently
    // and options() returns the clamped one.
    m_detailedFrequency->setRange(1, 1000000);
    massifForm->addRow(i18nc("@label:spinbox", "Detailed every:"),
                       explained(m_detailedFrequency, i18nc("@info", "--detailed-freq: one snapshot in this many has a heap tree.")));
    m_maxSnapshots = new QSpinBox(massifBox);
    m_maxSnapshots->setObjectName(QStringLiteral("maxSnapshots"));
    m_maxSnapshots->setRange(10, 1000);
    massifForm->addRow(i18nc("@label:spinbox", "Snapshots kept:"),
                       explained(m_maxSnapshots, i18nc("@info", "--max-snapshots: beyond this many, older snapshots are thinned out.")));
    m_depth = new QSpinBox(massifBox);
    m_depth->setObjectName(QStringLiteral("depth"));
    m_depth->setRange(1, 200);
    massifForm->addRow(i18nc("@label:spinbox", "Call depth:"), explained(m_depth, i18nc("@info", "--depth: the callers kept for each allocation.")));
    m_threshold = new QDoubleSpinBox(massifBox);
    m_threshold->setObjectName(QStringLiteral("threshold"));
    m_threshold->setRange(0, 100);
    m_threshold->setSuffix(QStringLiteral(" %"));
    massifForm->addRow(i18nc("@label:spinbox", "Threshold:"),
                       explained(m_threshold, i18nc("@info", "--threshold: places below this share of the heap are merged.")));
    m_peakInaccuracy = new QDoubleSpinBox(massifBox);
    m_peakInaccuracy->setObjectName(QStringLiteral("peakInaccuracy"));
    m_peakInaccuracy->setRange(0, 100);
    m_peakInaccuracy->setSuffix(QStringLiteral(" %"));
    massifForm->addRow(i18nc("@label:spinbox", "Peak inaccuracy:"),
                       explained(m_peakInaccuracy, i18nc("@info", "--peak-inaccuracy: how far the peak may be missed; 0 is exact, and slow.")));
    m_timeUnit = new QComboBox(massifBox);
    m_timeUnit->setObjectName(QStringLiteral("timeUnit"));
    // As with the measure, the index is cast to and from RecordTimeUnit, so these three items must
    // keep that enum's order.
    m_timeUnit->addItems({i18nc("@item:inlistbox", "Instructions"), i18nc("@item:inlistbox", "Milliseconds"), i18nc("@item:inlistbox", "Bytes allocated")});
    massifForm->addRow(i18nc("@label:listbox", "Time unit:"), explained(m_timeUnit, i18nc("@info", "--time-unit: what the time axis counts.")));
    m_allocFunctions = listEdit(QStringLiteral("allocFunctions"), i18nc("@info:placeholder", "One function a line"), massifBox);
    massifForm->addRow(i18nc("@label:textbox", "Allocators:"),
                       explained(m_allocFunctions, i18nc("@info", "--alloc-fn: their callers are shown as the places that allocate.")));
    m_ignoreFunctions = listEdit(QStringLiteral("ignoreFunctions"), i18nc("@info:placeholder", "One function a line"), massifBox);
    massifForm->addRow(i18nc("@label:textbox", "Ignored:"),
                       explained(m_ignoreFunctions, i18nc("@info", "--ignore-fn: what these functions allocate is not counted.")));
    m_valgrindOptions = new QLineEdit(massifBox);
    m_valgrindOptions->setObjectName(QStringLiteral("valgrindOptions"));
    massifForm->addRow(i18nc("@label:textbox", "Other options:"),
                       explained(m_valgrindOptions, i18nc("@info", "Further valgrind options, such as --heap-admin=16.")));

    auto *outputBox = new QGroupBox(i18nc("@title:group", "Output File"), this);
    auto *outputLayout = new QVBoxLayout(outputBox);
    m_defaultOutput = new QRadioButton(i18nc("@option:radio", "massif.out.PID in the working folder, as massif names it"), outputBox);
    m_defaultOutput->setObjectName(QStringLiteral("defaultOutput"));
    m_chosenOutput = new QRadioButton(i18nc("@option:radio", "This file:"), outputBox);
    m_chosenOutput->setObjectName(QStringLiteral("chosenOutput"));
    m_outputFile = new QLineEdit(outputBox);
    m_outputFile->setObjectName(QStringLiteral("outputFile"));
    m_outputFile->setPlaceholderText(i18nc("@info:placeholder", "%p stands for the process id"));
    auto *chooseOutputButton = browseButton(outputBox);
    connect(chooseOutputButton, &QToolButton::clicked, this, &RecordDialog::chooseOutputFile);
    // A button group is exclusive by default, so checking one radio button unchecks the other.
    auto *group = new QButtonGroup(this);
    group->addButton(m_defaultOutput);
    group->addButton(m_chosenOutput);
    // Checked before the toggled handler is connected, so this runs no update; setOptions() at the
    // end sets the real choice.
    m_defaultOutput->setChecked(true);
    outputLayout->addWidget(m_defaultOutput);
    outputLayout->addWidget(row(outputBox, {m_chosenOutput, m_outputFile, chooseOutputButton}));

    auto *commandBox = new QGroupBox(i18nc("@title:group", "Command"), this);
    auto *commandLayout = new QHBoxLayout(commandBox);
    m_command = new QLineEdit(commandBox);
    m_command->setObjectName(QStringLiteral("command"));
    m_command->setReadOnly(true);
    auto *copy = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-copy")), i18nc("@action:button", "Copy"), commandBox);
    copy->setObjectName(QStringLiteral("copyCommand"));
    // Copies the text updateCommand() last wrote, which every field change keeps current.
    connect(copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_command->text());
    });
    commandLayout->addWidget(m_command, 1);
    commandLayout->addWidget(copy);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    QPalette warning = m_problem->palette();
    // A fixed red, whatever the colour scheme, for the problem text.
    warning.setColor(QPalette::WindowText, QColor(0xda, 0x44, 0x53));
    m_problem->setPalette(warning);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *record = m_buttons->button(QDialogButtonBox::Ok);
    record->setText(i18nc("@action:button", "Record"));
    record->setIcon(QIcon::fromTheme(QStringLiteral("media-record")));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(programBox);
    left->addWidget(outputBox);
    left->addStretch();
    columns->addLayout(left, 1);
    columns->addWidget(massifBox, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(commandBox);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);

    // Any change to any field rebuilds the problem text, the Record button's state and the command
    // line.
    for (QLineEdit *edit : {m_arguments, m_folder, m_valgrindOptions, m_outputFile}) {
        connect(edit, &QLineEdit::textChanged, this, &RecordDialog::updateCommand);
    }
    connect(m_program, &QComboBox::currentTextChanged, this, &RecordDialog::updateCommand);
    for (QPlainTextEdit *edit : {m_environment, m_allocFunctions, m_ignoreFunctions}) {
        connect(edit, &QPlainTextEdit::textChanged, this, &RecordDialog::updateCommand);
    }
    for (QComboBox *box : {m_measure, m_timeUnit}) {
        connect(box, &QComboBox::currentIndexChanged, this, &RecordDialog::updateCommand);
    }
    for (QSpinBox *box : {m_detailedFrequency, m_maxSnapshots, m_depth}) {
        connect(box, &QSpinBox::valueChanged, this, &RecordDialog::updateCommand);
    }
    for (QDoubleSpinBox *box : {m_threshold, m_peakInaccuracy}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, &RecordDialog::updateCommand);
    }
    // toggled fires on the chosen-output button both when it is checked and when it is unchecked,
    // so switching to either radio button reaches this handler.
    connect(m_chosenOutput, &QRadioButton::toggled, this, [this](bool chosen) {
        m_outputFile->setEnabled(chosen);
        updateCommand();
    });
    // Default options with no recent programs; the program list starts empty.
    setOptions(RecordOptions());
}

// The wrapper takes the field's current parent before the field moves into it, so the field must
// already have its parent when this is called.
QWidget *RecordDialog::explained(QWidget *field, const QString &explanation)
{
    auto *box = new QWidget(field->parentWidget());
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    field->setParent(box);
    layout->addWidget(field);
    // One line each, so that the form's rows never overlap their wrapped text.
    auto *label = new QLabel(explanation, box);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    // The placeholder-text role dims the explanation, and its font is 90 % of the label's own.
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
    return box;
}

// Clearing first drops the previous recent list; setCurrentText() after addItems() shows the
// program even when it is not one of the recent ones.
void RecordDialog::setOptions(const RecordOptions &options, const QStringList &recentPrograms)
{
    m_program->clear();
    m_program->addItems(recentPrograms);
    m_program->setCurrentText(options.program);
    QStringList quoted;
    // Each argument goes through shellQuote() before the join with spaces, and options() later
    // reads the text back with splitArguments().
    for (const QString &argument : options.arguments) {
        quoted << shellQuote(argument);
    }
    m_arguments->setText(quoted.join(QLatin1Char(' ')));
    m_folder->setText(options.workingDirectory);
    m_environment->setPlainText(options.environment.join(QLatin1Char('\n')));
    m_measure->setCurrentIndex(int(options.measure));
    m_detailedFrequency->setValue(options.detailedFrequency);
    m_maxSnapshots->setValue(options.maxSnapshots);
    m_depth->setValue(options.depth);
    m_threshold->setValue(options.threshold);
    m_peakInaccuracy->setValue(options.peakInaccuracy);
    m_timeUnit->setCurrentIndex(int(options.timeUnit));
    m_allocFunctions->setPlainText(options.allocFunctions.join(QLatin1Char('\n')));
    m_ignoreFunctions->setPlainText(options.ignoreFunctions.join(QLatin1Char('\n')));
    quoted.clear();
    for (const QString &option : options.extraValgrindOptions) {
        quoted << shellQuote(option);
    }
    m_valgrindOptions->setText(quoted.join(QLatin1Char(' ')));
    m_outputFile->setText(options.outputFile);
    (options.outputFile.isEmpty() ? m_defaultOutput : m_chosenOutput)->setChecked(true);
    // Set directly because toggled does not fire when the checked button stays the same, which
    // would leave the field's enabled state from before.
    m_outputFile->setEnabled(m_chosenOutput->isChecked());
    // Called even though most setters above already triggered it, since unchanged values emit no
    // signal and the command must match these options.
    updateCommand();
}

RecordOptions RecordDialog::options() const
{
    RecordOptions options;
    options.program = m_program->currentText().trimmed();
    // Only the split list is taken; whether the text split without error is checked and reported
    // by updateCommand(), not here.
    options.arguments = splitArguments(m_arguments->text()).arguments;
    options.workingDirectory = m_folder->text().trimmed();
    options.environment = linesOf(m_environment);
    options.measure = RecordMeasure(m_measure->currentIndex());
    options.detailedFrequency = m_detailedFrequency->value();
    options.maxSnapshots = m_maxSnapshots->value();
    options.depth = m_depth->value();
    options.threshold = m_threshold->value();
    options.peakInaccuracy = m_peakInaccuracy->value();
    options.timeUnit = RecordTimeUnit(m_timeUnit->currentIndex());
    options.allocFunctions = linesOf(m_allocFunctions);
    options.ignoreFunctions = linesOf(m_ignoreFunctions);
    options.extraValgrindOptions = splitArguments(m_valgrindOptions->text()).arguments;
    if (m_chosenOutput->isChecked()) {
        options.outputFile = m_outputFile->text().trimmed();
    }
    return options;
}

// Returns the text as updateCommand() last built it, not a fresh build from the fields.
QString RecordDialog::commandLine() const
{
    return m_command->text();
}

// The problems joined by line breaks; empty when updateCommand() found none.
QString RecordDialog::problem() const
{
    return m_problem->text();
}

// Every problem is collected rather than stopping at the first; Record is enabled only when there
// are none, yet the command line is rebuilt from options() either way.
void RecordDialog::updateCommand()
{
    QStringList problems;
    if (m_program->currentText().trimmed().isEmpty()) {
        problems << i18nc("@info", "Choose the program to record.");
    }
    const SplitArguments arguments = splitArguments(m_arguments->text());
    if (!arguments.isValid()) {
        problems << i18nc("@info", "Arguments: %1", arguments.error);
    }
    const SplitArguments valgrindOptions = splitArguments(m_valgrindOptions->text());
    if (!valgrindOptions.isValid()) {
        problems << i18nc("@info", "Other options: %1", valgrindOptions.error);
    }
    for (const QString &variable : linesOf(m_environment)) {
        // Rejects lines without "=" (index -1) and lines that begin with it (index 0): "PATH" and
        // "=x" are reported, while "A=" passes with an empty value.
        if (variable.indexOf(QLatin1Char('=')) <= 0) {
            problems << i18nc("@info", "Environment: “%1” is not NAME=VALUE.", variable);
        }
    }
    // Selecting "This file:" with a blank name counts as a problem, so Record stays off until a
    // file is given or massif's own name is picked.
    if (m_chosenOutput->isChecked() && m_outputFile->text().trimmed().isEmpty()) {
        problems << i18nc("@info", "Choose the output file, or massif's own name.");
    }
    m_problem->setText(problems.join(QLatin1Char('\n')));
    m_problem->setVisible(!problems.isEmpty());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problems.isEmpty());
    m_command->setText(options().commandLine());
    // Puts the cursor at the start so a long command shows its beginning rather than its end.
    m_command->setCursorPosition(0);
}

void RecordDialog::chooseProgram()
{
    // The file dialog opens in the working folder's text; cancelling gives an empty path, which
    // leaves the program as it was.
    const QString path = QFileDialog::getOpenFileName(this, i18nc("@title:window", "Program to Record"), m_folder->text());
    if (!path.isEmpty()) {
        m_program->setCurrentText(path);
    }
}

void RecordDialog::chooseFolder()
{
    const QString path = QFileDialog::getExistingDirectory(this, i18nc("@title:window", "Working Folder"), m_folder->text());
    if (!path.isEmpty()) {
        m_folder->setText(path);
    }
}

void RecordDialog::chooseOutputFile()
{
    const QString path = QFileDialog::getSaveFileName(this, i18nc("@title:window", "Output File"), m_outputFile->text());
    if (!path.isEmpty()) {
        m_outputFile->setText(path);
        // Choosing a file also selects "This file:", and the toggled handler then enables the
        // field and updates the command.
        m_chosenOutput->setChecked(true);
    }
}

} // namespace Massif
