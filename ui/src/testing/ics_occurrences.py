"""Reads an iCalendar file with the icalendar package and expands each event's
recurrence with dateutil, both independent of the program: prints, as JSON,
each event's texts and the starts and ends of its first occurrences that end
after the given moment (seconds since 1970)."""
import json
import sys
from datetime import datetime, timezone

from dateutil.rrule import rrulestr
from icalendar import Calendar

path, after, count = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
moment = datetime.fromtimestamp(after, timezone.utc)
with open(path, "rb") as file:
    calendar = Calendar.from_ical(file.read())

events = []
for event in calendar.walk("VEVENT"):
    start = event.decoded("DTSTART")
    end = event.decoded("DTEND") if "DTEND" in event else start
    length = end - start
    if "RRULE" in event:
        rule = rrulestr(event["RRULE"].to_ical().decode(), dtstart=start)
        starts, at = [], moment - length
        while len(starts) < count:
            at = rule.after(at)
            starts.append(at)
    else:
        starts = [start] if end > moment else []
    events.append({
        "uid": str(event["UID"]),
        "summary": str(event["SUMMARY"]),
        "description": str(event["DESCRIPTION"]),
        "stamp": event.decoded("DTSTAMP").timestamp(),
        "occurrences": [[s.timestamp(), (s + length).timestamp()] for s in starts],
    })
json.dump({"name": str(calendar.get("X-WR-CALNAME")), "events": events}, sys.stdout)
