#!/usr/bin/python3
"""A real SMTP server for the mail client's tests.

    smtp_server.py FOLDER [--refuse]

Listens on a free port of 127.0.0.1, prints the port on a line of its own and runs until its
standard input closes. Every mail it accepts becomes FOLDER/mail_N.json (N from 1): the
envelope, the header fields as a reader decodes them, and each MIME part with its type, file
name, and its bytes decoded from the transfer encoding (as base64, to carry them in JSON).
With --refuse it takes the envelope but refuses every mail's data with 554, keeping nothing.
"""
import asyncio
import base64
import email
import json
import os
import socket
import sys
from email import policy

from aiosmtpd.smtp import SMTP


class Keeper:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.refuse:
            return '554 5.7.1 Message refused by policy'
        message = email.message_from_bytes(envelope.original_content, policy=policy.default)
        parts = []
        for part in message.iter_parts():
            parts.append({
                'type': part.get_content_type(),
                'charset': part.get_content_charset(),
                'filename': part.get_filename(),
                'disposition': part.get_content_disposition(),
                'bytes': base64.b64encode(part.get_payload(decode=True) or b'').decode('ascii'),
            })
        record = {
            'helo': session.host_name,
            'mail_from': envelope.mail_from,
            'rcpt_tos': envelope.rcpt_tos,
            'headers': [[name, str(value)] for name, value in message.items()],
            'parts': parts,
            'data': base64.b64encode(envelope.original_content).decode('ascii'),
        }
        self.count += 1
        path = os.path.join(self.folder, 'mail_%d.json' % self.count)
        with open(path + '.part', 'w', encoding='utf-8') as out:
            json.dump(record, out)
        os.replace(path + '.part', path)  # readers never see half a file
        return '250 Kept as mail %d' % self.count


async def main():
    keeper = Keeper(sys.argv[1], '--refuse' in sys.argv[2:])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(('127.0.0.1', 0))
    listener.listen()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(keeper, hostname='mail.test'), sock=listener)
    print(listener.getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()
    await server.wait_closed()


if __name__ == '__main__':
    asyncio.run(main())
