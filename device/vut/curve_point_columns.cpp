/*
 * Builds the parameter numbers of a coupling point's three columns for the given fuel, using fuel
 * 1's triple for any non-zero fuel.
 */
#include "device/vut/curve_point_columns.h"

#include "device/vut/automat_vut.h"

tCurveColumns tCurveColumns::Of(CAutomat &device, int fuel, int point)
{
    const int first = fuel != 0 ? CAutomatVut::RefCurveFuel1 : CAutomatVut::RefCurveFuel0;
    tCurveColumns columns;
    for (int c = 0; c < Count; ++c)
        columns.numbers[std::size_t(c)] = device.GetParaNrRef(first + c);
    columns.index = point + 3;
    return columns;
}
