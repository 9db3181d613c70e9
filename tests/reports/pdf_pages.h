#pragma once

#include "reports/print_view.h"

#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <vector>

namespace reports_testing {

// A word as pdftotext places it, in the page's own units: 0.1 mm, x from the left edge, y
// upwards from the top edge (so the word's top is above its bottom).
struct PdfWord {
    QString text;
    int page = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// A printed PDF as poppler reads it: page count and sizes from pdfinfo, each page's text from
// pdftotext with its layout, each word with its box.
struct PdfPages {
    int count = 0;
    // The title of the document information.
    QString title;
    // Width and height in millimetres.
    std::vector<QSizeF> sizes;
    std::vector<QString> texts;
    std::vector<PdfWord> words;
    QString error;

    bool landscape(int page) const { return sizes.at(page).width() > sizes.at(page).height(); }

    // The words of a page whose text is exactly this, in reading order.
    std::vector<PdfWord> find(int page, const QString &text) const
    {
        std::vector<PdfWord> found;
        for (const PdfWord &word : words) {
            if (word.page == page && word.text == text)
                found.push_back(word);
        }
        return found;
    }

    // The page's text holds these texts in this order.
    bool inOrder(int page, const QStringList &parts) const
    {
        qsizetype at = 0;
        for (const QString &part : parts) {
            at = texts.at(page).indexOf(part, at);
            if (at < 0)
                return false;
            at += part.size();
        }
        return true;
    }

    static PdfPages Read(const QString &path)
    {
        PdfPages pdf;
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                               QStringLiteral("100000"), path});
        if (!info.waitForFinished(30000) || info.exitCode() != 0) {
            pdf.error = QStringLiteral("pdfinfo failed: ") + QString::fromLocal8Bit(info.readAllStandardError());
            return pdf;
        }
        const QString output = QString::fromLocal8Bit(info.readAllStandardOutput());
        static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
        static const QRegularExpression size(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                             QRegularExpression::MultilineOption);
        pdf.count = pages.match(output).captured(1).toInt();
        static const QRegularExpression title(QStringLiteral("^Title:\\s+(.*)$"), QRegularExpression::MultilineOption);
        pdf.title = title.match(output).captured(1).trimmed();
        for (auto it = size.globalMatch(output); it.hasNext();) {
            const auto match = it.next();
            pdf.sizes.emplace_back(match.captured(1).toDouble() * 25.4 / 72, match.captured(2).toDouble() * 25.4 / 72);
        }

        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!text.waitForFinished(30000) || text.exitCode() != 0) {
            pdf.error = QStringLiteral("pdftotext failed");
            return pdf;
        }
        const QStringList pageTexts = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
        for (int page = 0; page < pdf.count; ++page)
            pdf.texts.push_back(pageTexts.value(page));

        QProcess boxes;
        boxes.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        if (!boxes.waitForFinished(30000) || boxes.exitCode() != 0) {
            pdf.error = QStringLiteral("pdftotext -bbox failed");
            return pdf;
        }
        // Points to 0.1 mm.
        constexpr double unit = 254.0 / 72.0;
        QXmlStreamReader reader(boxes.readAllStandardOutput());
        int page = -1;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("page")) {
                ++page;
            } else if (reader.name() == QLatin1String("word")) {
                const auto attributes = reader.attributes();
                PdfWord word;
                word.page = page;
                word.left = attributes.value(QLatin1String("xMin")).toDouble() * unit;
                word.right = attributes.value(QLatin1String("xMax")).toDouble() * unit;
                word.top = -attributes.value(QLatin1String("yMin")).toDouble() * unit;
                word.bottom = -attributes.value(QLatin1String("yMax")).toDouble() * unit;
                word.text = reader.readElementText();
                pdf.words.push_back(word);
            }
        }
        return pdf;
    }
};

// Prints the view into a PDF, on A4 unless told otherwise, and reads it back.
class PdfPrint {
public:
    PdfPages print(CPrintView &view, int from = 0, int to = 0)
    {
        const QString path = m_dir.filePath(QStringLiteral("print%1.pdf").arg(++m_count));
        {
            QPdfWriter writer(path);
            writer.setPageSize(pageSize);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(600);
            printed = view.Print(writer, from, to);
        }
        if (!printed)
            return PdfPages{};
        return PdfPages::Read(path);
    }

    QString folder() const { return m_dir.path(); }

    bool printed = false;
    QPageSize pageSize{QPageSize::A4};

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

} // namespace reports_testing
