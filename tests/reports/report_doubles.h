/*
 * Test doubles for the report renderer. FakeReportSource answers parameter and curve queries from
 * its public maps and logs every value the renderer fetches or reads ahead. FakePrintList serves a
 * list control's columns and rows and logs each width change. Tests fill params, curves or rows
 * before printing, then inspect fetched, ahead, fetchedBeforeAhead and widthChanges afterwards.
 */
#pragma once

#include "reports/print_list.h"
#include "reports/report_source.h"

#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace reports_testing {

// A device behind a report: parameters it describes with their values, and its curves.
class FakeReportSource : public IReportSource {
public:
    // There is one entry per (number, index) key. Its describedIndex, elements and readLevel go
    // into the CParamInfo that the renderer checks before it draws a line.
    struct Param {
        QString description;
        // Empty: the device gives no value in time.
        QString value;
        // The index the device reports for the parameter. Tests set -1 for a parameter without an
        // index, or another index to make it differ from the one asked for.
        int describedIndex = 0;
        int elements = 1;
        int readLevel = 1;
    };

    // Creates or overwrites the entry for (number, index) and sets describedIndex equal to index.
    // The returned reference lets a test change elements, readLevel or describedIndex afterwards.
    Param &add(int number, int index, const QString &description, const QString &value)
    {
        Param &param = params[{number, index}];
        param.description = description;
        param.value = value;
        param.describedIndex = index;
        return param;
    }

    bool GetParamInfo(int number, int index, CParamInfo &info) override
    {
        const auto found = params.find({number, index});
        // A missing key means the device does not describe the parameter.
        if (found == params.end())
            return false;
        info.nParNr = number;
        info.nParIdx = found->second.describedIndex;
        info.cElements = static_cast<std::uint8_t>(found->second.elements);
        info.cPassRd = static_cast<std::uint8_t>(found->second.readLevel);
        return true;
    }

    CParamData FetchParamValue(int number, int index) override
    {
        // Every call is logged, whether or not the key exists, so tests can compare the log with
        // the read-ahead list.
        fetched.emplace_back(number, index);
        CParamData data;
        data.nParNr = number;
        data.nParIdx = index;
        if (const auto found = params.find({number, index}); found != params.end())
            data.sValue = found->second.value.toUtf8();
        data.MakeInverse();
        return data;
    }

    void FetchAhead(const std::vector<std::pair<int, int>> &values) override
    {
        ahead.insert(ahead.end(), values.begin(), values.end());
        // This is overwritten on each call, so it holds the fetch count at the last read-ahead. 0
        // means nothing was fetched before it.
        fetchedBeforeAhead = fetched.size();
    }

    QString GetParamValueText(int, int, const CStringB &raw) override
    {
        // Pads the raw value with a space on each side. A renderer that right-aligns at the column
        // edge has to trim it to land exactly there.
        return QStringLiteral(" %1 ").arg(QString::fromUtf8(raw));
    }

    int GetParamValueInt(int, int, const CStringB &raw) override { return QString::fromUtf8(raw).toInt(); }

    QString GetParamText(int number, int index) override
    {
        const auto found = params.find({number, index});
        const QString description = found != params.end() ? found->second.description : QString();
        // Builds "number:[index] description", for example "101:[0] Burnername". An unknown key
        // still yields "555:[0] " with an empty description.
        return QStringLiteral("%1:[%2] %3").arg(number).arg(index).arg(description);
    }

    int GetCouplCntPointsForFuel(int fuel) override
    {
        const auto found = curves.find(fuel);
        // A fuel without a curve has 0 points.
        return found != curves.end() ? static_cast<int>(found->second.size()) : 0;
    }

    QString GetCouplPointNameForFuel(int point, int fuel) override
    {
        const auto found = curves.find(fuel);
        // A negative or out-of-range point gives an empty name instead of throwing.
        if (found == curves.end() || point < 0 || point >= static_cast<int>(found->second.size()))
            return QString();
        return found->second[static_cast<std::size_t>(point)];
    }

    int Family() override { return family; }

    std::map<std::pair<int, int>, Param> params;
    std::map<int, QStringList> curves;
    // Family 4 by default; tests set 1 or 99 to exercise other index rules.
    int family = 4;
    std::vector<std::pair<int, int>> fetched;
    // What the report read ahead, and how many values it had fetched by then.
    std::vector<std::pair<int, int>> ahead;
    std::size_t fetchedBeforeAhead = 0;
};

// A list control's content.
class FakePrintList : public IPrintList {
public:
    FakePrintList(QStringList captions, std::vector<int> widths)
        : captions(std::move(captions))
        , widths(std::move(widths))
    {
    }

    // Rows of numbered texts: "r<row>c<column>".
    void fill(int count)
    {
        for (int row = 0; row < count; ++row) {
            QStringList cells;
            // The columns follow ColumnCount, that is, the number of captions.
            for (int column = 0; column < ColumnCount(); ++column)
                cells << QStringLiteral("r%1c%2").arg(row).arg(column);
            rows.push_back(cells);
        }
    }

    int ColumnCount() const override { return static_cast<int>(captions.size()); }
    // value() gives an empty caption past the end, but ColumnWidth's at() throws there, so widths
    // must be at least as long as captions.
    QString ColumnCaption(int column) const override { return captions.value(column); }
    int ColumnWidth(int column) const override { return widths.at(static_cast<std::size_t>(column)); }
    void SetColumnWidth(int column, int width) override
    {
        widths.at(static_cast<std::size_t>(column)) = width;
        // Every change is logged in order, while widths keeps only the latest one. A test can
        // therefore see a width that was set and later put back.
        widthChanges.emplace_back(column, width);
    }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    QString CellText(int row, int column) const override
    {
        // An unknown row throws; an unknown column gives an empty text.
        return rows.at(static_cast<std::size_t>(row)).value(column);
    }
    QString WindowText() const override { return windowText; }

    QStringList captions;
    std::vector<int> widths;
    std::vector<QStringList> rows;
    QString windowText;
    std::vector<std::pair<int, int>> widthChanges;
};

} // namespace reports_testing
