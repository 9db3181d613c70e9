#pragma once

#include "reports/print_view.h"
#include "tests/common/recording_log_host.h"
#include "tests/reports/pdf_pages.h"
#include "tests/reports/report_doubles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace reports_testing {

// A print view with a fixed clock and header, printing into PDF files that the test reads back;
// reports are printed from a template written for the test, with a device double behind it.
class PrintFixture : public ::testing::Test {
protected:
    PrintFixture()
    {
        view.m_nKind = CPrintView::KindReport;
        view.m_pReportSource = &source;
        view.m_strTitle = QStringLiteral("Unload file preview");
        view.m_strIdentity = QStringLiteral("QEN SIM - 4711");
        view.m_clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); };
    }

    QString writeTemplate(const QByteArray &xml)
    {
        const QString path = pdf.folder() + QStringLiteral("/report.xml");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
            ADD_FAILURE() << "cannot write the template";
        return path;
    }

    PdfPages print(const QByteArray &xml, int from = 0, int to = 0)
    {
        view.m_strTemplatePath = writeTemplate(xml);
        PdfPages pages = pdf.print(view, from, to);
        EXPECT_TRUE(pages.error.isEmpty()) << pages.error.toStdString();
        return pages;
    }

    // The one word of a page with this text.
    static PdfWord word(const PdfPages &pages, int page, const QString &text)
    {
        const auto found = pages.find(page, text);
        if (found.size() != 1) {
            ADD_FAILURE() << "'" << text.toStdString() << "' appears " << found.size() << " times on page " << page;
            return PdfWord{};
        }
        return found.front();
    }

    static double middle(const PdfWord &word) { return (word.top + word.bottom) / 2; }

    testing_support::RecordingLogHost host;
    FakeReportSource source;
    CPrintView view;
    PdfPrint pdf;
};

// Positions read back from a PDF are good to a fraction of a millimetre.
inline ::testing::AssertionResult Near(double actual, double expected, double tolerance = 6)
{
    if (std::abs(actual - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

} // namespace reports_testing
