#!/usr/bin/python3
# An independent writer of a message with attachments (Python's email and
# smtplib), sent to the project's plain SMTP port:
#   send_mail.py PORT SUBJECT TEXT NAME=FILE ...
# NAME is the attachment's file name as the message carries it.
import smtplib
import sys
from email.message import EmailMessage
from email.utils import formatdate

port, subject, text = int(sys.argv[1]), sys.argv[2], sys.argv[3]
msg = EmailMessage()
msg["From"] = "Otra oficina <otra@korvo.test>"
msg["To"] = "zqmail@korvo.test"
msg["Subject"] = subject
msg["Date"] = formatdate(localtime=True)
msg.set_content(text)
for item in sys.argv[4:]:
    name, path = item.split("=", 1)
    with open(path, "rb") as f:
        msg.add_attachment(f.read(), maintype="application", subtype="octet-stream", filename=name)
with smtplib.SMTP("127.0.0.1", port) as s:
    s.send_message(msg)
