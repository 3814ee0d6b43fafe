// The control page for a phone: the key comes in the address's fragment
// (#token=...), which the browser never sends, so it reaches no log.
'use strict';
(function () {
  const params = new URLSearchParams(location.hash.slice(1));
  const token = params.get('token') || '';
  const status = document.getElementById('status');
  const message = document.getElementById('message');

  function show(state) {
    for (const b of document.querySelectorAll('#choices button'))
      b.classList.toggle('current', b.dataset.screen === state.screen);
    if (document.activeElement !== message) message.value = state.text;
    status.textContent = '';
  }

  async function call(method, body) {
    try {
      const r = await fetch('/api/screen', {
        method: method,
        headers: { 'Authorization': 'Bearer ' + token, 'Content-Type': 'application/json' },
        body: body ? JSON.stringify(body) : undefined,
        cache: 'no-store',
      });
      const answer = await r.json();
      if (r.ok) show(answer);
      else status.textContent = answer.error || ('Fehler ' + r.status);
    } catch (e) {
      status.textContent = 'Keine Verbindung';
    }
  }

  for (const b of document.querySelectorAll('#choices button'))
    b.addEventListener('click', () => call('POST', { screen: b.dataset.screen }));
  document.getElementById('send').addEventListener('click',
    () => call('POST', { screen: 'text', text: message.value }));
  if (!token) status.textContent = 'Der Schlüssel fehlt in der Adresse.';
  else {
    call('GET');
    setInterval(() => call('GET'), 5000);
  }
})();
