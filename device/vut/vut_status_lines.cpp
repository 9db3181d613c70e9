// The status page's rows of a Vut device: fixed, the same parameter for both fuels.
#include "device/vut/automat_vut.h"

// Each row is one tab-separated record. STATE, INPUT and OUTPUT rows give a parameter number and
// index, twice and the same both times. A SEPARATOR row gives -1 for every number, followed by its
// heading.
void CAutomatVut::DefineStatus()
{
    // A BIT row follows an INPUT or OUTPUT row and gives a bit number and its label. The order of
    // the rows is the order in which they are appended.
    static const char16_t *const Lines[] = {
        u"STATE\t-1\t-1\t-1\t-1\tSEPARATOR\t--  General Information  --",
        u"STATE\t945\t0\t945\t0\tVALUE",
        u"STATE\t961\t0\t961\t0\tVALUE",
        u"STATE\t903\t0\t903\t0\tVALUE",
        u"STATE\t954\t0\t954\t0\tVALUE",
        u"STATE\t-1\t-1\t-1\t-1\tSEPARATOR\t--  Actuator Positions  --",
        u"STATE\t922\t1\t922\t1\tVALUE",
        u"STATE\t922\t0\t922\t0\tVALUE",
        u"STATE\t936\t0\t936\t0\tVALUE",
        u"INPUT\t947\t0\t947\t0\tBIT",
        u"BIT\t7\tSicherheitskette",
        u"BIT\t3\tLuftdruckw\u00e4chter",
        u"BIT\t2\tDW-DK/CPI",
        u"BIT\t0\tDW min",
        u"BIT\t1\tDW max",
        u"BIT\t5\tLR Ein/Aus",
        u"BIT\t4\tLR Auf",
        u"BIT\t6\tLR Zu",
        u"INPUT\t947\t1\t947\t1\tBIT",
        u"BIT\t5\tFuel1",
        u"OUTPUT\t950\t0\t950\t0\tBIT",
        u"BIT\t0\tAlarm",
        u"BIT\t1\tSV/Gebl\u00e4se",
        u"BIT\t2\tZ\u00fcndung",
        u"BIT\t3\tBV1",
        u"BIT\t4\tBV2",
        u"BIT\t5\tPV",
    };
    // Appended to what the list holds.
    for (const char16_t *line : Lines)
        m_StatusLines.append(QString::fromUtf16(line));
}
