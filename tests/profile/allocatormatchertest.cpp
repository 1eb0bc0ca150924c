/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "allocatormatcher.h"

#include <QTest>

using namespace Massif;

// Data-driven: matches runs once per row of matches_data, while matchesLabelFunctionOnly covers
// empty lists and full labels.
class AllocatorMatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matches_data();
    void matches();
    void matchesLabelFunctionOnly();
};

// Every expected value is what the allocator lists matched before the
// wildcard engine was replaced, so saved lists keep folding the same nodes.
void AllocatorMatcherTest::matches_data()
{
    // Each row pairs one allocator pattern with one function name and the expected result.
    QTest::addColumn<QString>("allocator");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<bool>("expected");

    // Without a star: a case-sensitive substring, regex characters and all.
    QTest::newRow("plain equal") << QStringLiteral("malloc") << QByteArray("malloc") << true;
    QTest::newRow("plain inside") << QStringLiteral("malloc") << QByteArray("xmalloc") << true;
    QTest::newRow("plain case") << QStringLiteral("malloc") << QByteArray("Malloc") << false;
    // An empty pattern is a substring of every name, so it matches.
    QTest::newRow("plain empty") << QString() << QByteArray("anything") << true;
    QTest::newRow("plain parentheses") << QStringLiteral("operator new(unsigned long)") << QByteArray("operator new(unsigned long)") << true;
    // "new(" does not occur inside "new[](".
    QTest::newRow("plain brackets differ") << QStringLiteral("operator new(unsigned long)") << QByteArray("operator new[](unsigned long)") << false;
    QTest::newRow("plain template") << QStringLiteral("std::vector<int>::push_back") << QByteArray("std::vector<int>::push_back(int const&)") << true;
    // Without a star, ? is a literal character, so it does not stand for the slash.
    QTest::newRow("plain question mark") << QStringLiteral("a?b") << QByteArray("a/b") << false;

    // With a star: searched anywhere, case-sensitively.
    QTest::newRow("star around") << QStringLiteral("*pool*") << QByteArray("my_pool_alloc") << true;
    QTest::newRow("star case") << QStringLiteral("*pool*") << QByteArray("MY_POOL_ALLOC") << false;
    // A star pattern may match anywhere in the name: make_ is found inside remake_thing.
    QTest::newRow("star after, not anchored") << QStringLiteral("make_*") << QByteArray("remake_thing") << true;
    // A lone star matches even an empty function name.
    QTest::newRow("star alone, empty function") << QStringLiteral("*") << QByteArray() << true;
    QTest::newRow("star inside") << QStringLiteral("a*c") << QByteArray("xabbcx") << true;
    // Characters around an inner star keep their order: a must come before c.
    QTest::newRow("star inside, order") << QStringLiteral("a*c") << QByteArray("ca") << false;
    // Stars cross slashes, unlike path globbing.
    QTest::newRow("star across slash") << QStringLiteral("a*b") << QByteArray("a/b") << true;
    QTest::newRow("star operator slash") << QStringLiteral("*/*") << QByteArray("operator/(a, b)") << true;
    // ? stands for exactly one character, never for none.
    QTest::newRow("question one character") << QStringLiteral("x?z*") << QByteArray("xyz") << true;
    QTest::newRow("question not none") << QStringLiteral("x?z*") << QByteArray("xz") << false;
    QTest::newRow("question slash") << QStringLiteral("a?b*") << QByteArray("a/b") << true;

    // A bracket class matches one character from its set.
    QTest::newRow("class member") << QStringLiteral("[mc]alloc*") << QByteArray("calloc") << true;
    QTest::newRow("class other") << QStringLiteral("[mc]alloc*") << QByteArray("realloc") << false;
    QTest::newRow("class range") << QStringLiteral("[a-c]alloc*") << QByteArray("calloc") << true;
    QTest::newRow("class range other") << QStringLiteral("[a-c]alloc*") << QByteArray("malloc") << false;
    // A leading caret complements the class.
    QTest::newRow("class complement") << QStringLiteral("[^m]alloc*") << QByteArray("calloc") << true;
    // In xmalloc the only alloc follows m, which the class excludes.
    QTest::newRow("class complement member") << QStringLiteral("[^m]alloc*") << QByteArray("xmalloc") << false;
    // "[!" is no complement here: "!" is a member.
    QTest::newRow("class bang member") << QStringLiteral("[!m]alloc*") << QByteArray("!alloc") << true;
    QTest::newRow("class bang m") << QStringLiteral("[!m]alloc*") << QByteArray("malloc") << true;
    QTest::newRow("class bang other") << QStringLiteral("[!m]alloc*") << QByteArray("calloc") << false;
    // [!] is a class that holds just the exclamation mark.
    QTest::newRow("class bang alone") << QStringLiteral("[!]*") << QByteArray("x!") << true;
    // Here ! starts a range up to the slash, and that range takes in the opening parenthesis.
    QTest::newRow("class bang range") << QStringLiteral("[!-/]*") << QByteArray("(") << true;
    QTest::newRow("class bang range start") << QStringLiteral("[!-/]*") << QByteArray("!") << true;
    // A dash at the end of a class is a literal member.
    QTest::newRow("class bang dash") << QStringLiteral("[!a-]*") << QByteArray("-") << true;
    // Inside a class, ? and * are literal characters, not wildcards.
    QTest::newRow("class question literal") << QStringLiteral("[?]*") << QByteArray("?") << true;
    QTest::newRow("class question not any") << QStringLiteral("[?]*") << QByteArray("x") << false;
    QTest::newRow("class star literal") << QStringLiteral("[*]*") << QByteArray("x*y") << true;
    QTest::newRow("class star not any") << QStringLiteral("[*]*") << QByteArray("xy") << false;
    // An opening bracket inside a class is an ordinary member.
    QTest::newRow("class bracket") << QStringLiteral("[[]*") << QByteArray("[") << true;
    // A closing bracket right after the opening one is a member, not the end of the class.
    QTest::newRow("class closing first") << QStringLiteral("[]a]*") << QByteArray("]") << true;
    // [:a:] is a plain class of the colon and a.
    QTest::newRow("class colons") << QStringLiteral("[:a:]*") << QByteArray("a") << true;

    // Regex characters stand for themselves.
    QTest::newRow("operator new any argument") << QStringLiteral("operator new(*)") << QByteArray("operator new(unsigned long)") << true;
    QTest::newRow("operator new not array") << QStringLiteral("operator new(*)") << QByteArray("operator new[](unsigned long)") << false;
    // Moving the star before the parenthesis lets it cover the "[]".
    QTest::newRow("operator new array") << QStringLiteral("operator new*(unsigned long)") << QByteArray("operator new[](unsigned long)") << true;
    QTest::newRow("template star") << QStringLiteral("std::vector<*>::push_back*") << QByteArray("std::vector<int>::push_back(int const&)") << true;
    QTest::newRow("template other method") << QStringLiteral("std::vector<*>::push_back*") << QByteArray("std::vector<int>::emplace_back(int&&)") << false;
    QTest::newRow("template question") << QStringLiteral("std::vector<?nt>::push_back*") << QByteArray("std::vector<int>::push_back(int const&)") << true;
    // Dot, plus, anchors, bar and braces are all taken literally, never as regex operators.
    QTest::newRow("dot literal") << QStringLiteral("a.b*") << QByteArray("a.b") << true;
    QTest::newRow("dot not any") << QStringLiteral("a.b*") << QByteArray("axb") << false;
    QTest::newRow("plus literal") << QStringLiteral("a+b*") << QByteArray("a+b") << true;
    QTest::newRow("plus not repeat") << QStringLiteral("a+b*") << QByteArray("aab") << false;
    QTest::newRow("anchors literal") << QStringLiteral("^f$*") << QByteArray("^f$") << true;
    QTest::newRow("anchors not anchors") << QStringLiteral("^f$*") << QByteArray("f") << false;
    QTest::newRow("bar literal") << QStringLiteral("a|b*") << QByteArray("a|b") << true;
    QTest::newRow("bar not either") << QStringLiteral("a|b*") << QByteArray("a") << false;
    QTest::newRow("braces literal") << QStringLiteral("{1}*") << QByteArray("{1}") << true;

    // A backslash is a character of its own; before "*" it makes the star literal...
    QTest::newRow("backslash star") << QStringLiteral("\\*") << QByteArray("\\*") << true;
    QTest::newRow("backslash star not any") << QStringLiteral("\\*") << QByteArray("\\x") << false;
    // ... and it stood for two before a letter.
    QTest::newRow("backslash letter single") << QStringLiteral("a\\b*") << QByteArray("a\\b") << false;
    QTest::newRow("backslash letter double") << QStringLiteral("a\\b*") << QByteArray("a\\\\b") << true;
    // Malformed patterns match nothing.
    QTest::newRow("unclosed class") << QStringLiteral("a[*") << QByteArray("a[") << false;
    QTest::newRow("unclosed class prefix") << QStringLiteral("a[*") << QByteArray("a") << false;
    // A ] without an opening bracket also makes the pattern malformed.
    QTest::newRow("stray closing bracket") << QStringLiteral("a]*") << QByteArray("a]") << false;
}

void AllocatorMatcherTest::matches()
{
    QFETCH(QString, allocator);
    QFETCH(QByteArray, function);
    QFETCH(bool, expected);

    // A matcher built from this single pattern.
    const AllocatorMatcher matcher({allocator});
    QCOMPARE(matcher.matches(function), expected);
    // Among others, in either group and in any order, it matches the same.
    const AllocatorMatcher among({QStringLiteral("no_such_function"), allocator, QStringLiteral("*no_such_pattern*")});
    QCOMPARE(among.matches(function), expected);
}

void AllocatorMatcherTest::matchesLabelFunctionOnly()
{
    // An empty list matches nothing, unlike a list holding one empty pattern, which matches
    // everything.
    const AllocatorMatcher none({});
    QVERIFY(none.isEmpty());
    QVERIFY(!none.matches("malloc"));

    // The address and the source location of a label are no part of the function.
    const AllocatorMatcher matcher({QStringLiteral("*alloc.c*"), QStringLiteral("0x10")});
    // Both patterns would fit the raw label text, yet matchesLabel tests only the function part,
    // xmalloc.
    QVERIFY(!matcher.matchesLabel("0x109250: xmalloc (custom_alloc.c:32)"));
    const AllocatorMatcher function({QStringLiteral("x*c")});
    // x*c fits xmalloc, the function name taken out of the label.
    QVERIFY(function.matchesLabel("0x109250: xmalloc (custom_alloc.c:32)"));
}

// A console main: no QApplication is created for these tests.
QTEST_GUILESS_MAIN(AllocatorMatcherTest)

#include "allocatormatchertest.moc"
