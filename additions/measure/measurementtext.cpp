// The readings of the Measurements window as lines of text.
#include "measurementtext.h"

#include "percent.h"
#include "quantity.h"

namespace quindle {

// Turns measurements into named, formatted values and those into TAB-separated text. A trace is
// measured and formatted in one pass; a second joins each name and value, and where the name
// equals a quantity's name it adds that quantity's running statistics. The name strings are thus
// the only link between the two steps: a reading renamed here, but not in quantityname, would lose
// its statistics without any error.
std::vector<Reading> readings(const Trace* trace, const Cursors& cursors, std::string_view sep) {
    const std::string none(novalue);
    std::vector<Reading> out;
    auto add = [&](const char* name, std::string value) {
        out.push_back({name, std::move(value)});
    };
    if (!trace) {
        // These are the names added below, in the same order. Both lists must change together, or
        // the lines would jump to other rows when the first trace arrives.
        for (const char* name :
             {"Frame", "Minimum", "Maximum", "Peak-to-peak", "Mean", "RMS", "Frequency", "Period",
              "Duty cycle", "Strongest line", "V cursor 1", "V cursor 2", "\u0394V", "H cursor 1",
              "H cursor 2", "\u0394t", "1/\u0394t"})
            add(name, none);
        return out;
    }
    const FrameRecord& frame = trace->frame;
    add("Frame", std::to_string(frame.number) + ", " + rangelabel(frame.vrange) + ", " +
                     timebaselabel(frame.timebase));
    const VoltageStats v = voltagestats(*trace);
    add("Minimum", formatreading(v.minimum, Unit::volt, sep));
    add("Maximum", formatreading(v.maximum, Unit::volt, sep));
    add("Peak-to-peak", formatreading(v.peaktopeak, Unit::volt, sep));
    add("Mean", formatreading(v.mean, Unit::volt, sep));
    add("RMS", formatreading(v.rms, Unit::volt, sep));
    // One result feeds three readings, so frequency, period and duty cycle are either all measured
    // or all novalue.
    const std::optional<Periodic> p = periodic(*trace);
    add("Frequency", p ? formatreading(p->frequency, Unit::hertz, sep) : none);
    add("Period", p ? formatreading(p->period, Unit::second, sep) : none);
    // formatpercent takes a plain number, so the missing case is decided here.
    add("Duty cycle", p ? formatpercent(p->duty, sep) : none);
    add("Strongest line", formatreading(strongestline(*trace), Unit::hertz, sep));
    const CursorValues c = cursorvalues(frame, cursors);
    add("V cursor 1", formatreading(c.v1, Unit::volt, sep));
    add("V cursor 2", formatreading(c.v2, Unit::volt, sep));
    add("\u0394V", formatreading(c.dv, Unit::volt, sep));
    add("H cursor 1", formatreading(c.t1, Unit::second, sep));
    add("H cursor 2", formatreading(c.t2, Unit::second, sep));
    add("\u0394t", formatreading(c.dt, Unit::second, sep));
    add("1/\u0394t", formatreading(c.inversedt, Unit::hertz, sep));
    return out;
}

std::vector<Reading> referencereadings(const Trace* trace, const Reference& reference,
                                       std::string_view sep) {
    // Stays empty both without a trace and when the comparison gives nothing, so the two readings
    // below are there in either case and only their values change.
    std::optional<ReferenceDifference> d;
    if (trace)
        d = referencedifference(*trace, reference);
    const std::string suffix = " (" + reference.name + ")";
    return {
        {"\u0394V RMS" + suffix, d ? formatreading(d->rms, Unit::volt, sep) : std::string(novalue)},
        {"Max |\u0394V|" + suffix,
         d ? formatreading(d->maxabs, Unit::volt, sep) : std::string(novalue)}};
}

std::string readingstext(const std::vector<Reading>& lines) {
    std::string text;
    for (const Reading& r : lines)
        text += r.name + "\t" + r.value + "\n";
    return text;
}

namespace {

// Formats a statistic in the unit of its quantity, so a deviation of the period is in seconds like
// the period itself. Volts are the default: a new quantity in another unit needs a case of its
// own, or it would be labelled as a voltage.
std::string statisticvalue(std::optional<double> v, Quantity q, std::string_view sep) {
    switch (q) {
    case Quantity::duty:
        return v ? formatpercent(*v, sep) : std::string(novalue);
    case Quantity::frequency:
    case Quantity::strongestline:
        return formatreading(v, Unit::hertz, sep);
    case Quantity::period:
        return formatreading(v, Unit::second, sep);
    default:
        return formatreading(v, Unit::volt, sep);
    }
}

} // namespace

// Every field carries its label within it, so the columns need no heading and copied text still
// explains itself.
std::string statisticsfields(const RunningStatistic& s, Quantity q, std::string_view sep) {
    return "n " + std::to_string(s.count()) + "\tmin " + statisticvalue(s.minimum(), q, sep) +
           "\tmax " + statisticvalue(s.maximum(), q, sep) + "\tmean " +
           statisticvalue(s.mean(), q, sep) + "\t\u03c3 " + statisticvalue(s.deviation(), q, sep);
}

std::string readingstext(const std::vector<Reading>& lines, const ReadingStatistics& statistics,
                         std::string_view sep) {
    // Before the first frame the lines end after the value, instead of showing statistics with a
    // count of 0.
    if (statistics.frames() == 0)
        return readingstext(lines);
    std::string text;
    for (const Reading& r : lines) {
        text += r.name + "\t" + r.value;
        // The name is compared with every quantity's. A line that matches none, such as the frame
        // line, keeps just its name and value.
        for (std::size_t i = 0; i < quantities; ++i)
            if (r.name == quantityname(Quantity(i)))
                text += "\t" + statisticsfields(statistics.of(Quantity(i)), Quantity(i), sep);
        text += "\n";
    }
    return text;
}

} // namespace quindle
