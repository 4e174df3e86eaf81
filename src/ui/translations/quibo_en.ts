<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="fr_FR">
<context>
    <name>HoteQt</name>
    <message>
        <source>Arrêter</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>TBarProg</name>
    <message>
        <source>Veillez Patienter</source>
        <translation>Please wait</translation>
    </message>
</context>
<context>
    <name>TDLG_OuvreMac</name>
    <message>
        <source>Voir / modifier le fichier de macros</source>
        <translation>View / edit the macro file</translation>
    </message>
    <message>
        <source>&amp;Analyse</source>
        <translation>&amp;Analyse</translation>
    </message>
    <message>
        <source>E&amp;xécuter</source>
        <translation>E&amp;xecute</translation>
    </message>
    <message>
        <source>&amp;Pas à Pas</source>
        <translation>&amp;Step by step</translation>
    </message>
    <message>
        <source>Sauver</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Impossible d&apos;enregistrer le fichier %1</source>
        <translation>Cannot save the file %1</translation>
    </message>
</context>
<context>
    <name>TDLG_TraceIO</name>
    <message>
        <source>Traces I/O</source>
        <translation>I/O traces</translation>
    </message>
    <message>
        <source>I/O Trace</source>
        <translation>I/O Trace</translation>
    </message>
</context>
<context>
    <name>TfenetrePrincipale</name>
    <message>
        <source>&amp;Fichier</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Ordres</source>
        <translation>&amp;Commands</translation>
    </message>
    <message>
        <source>&amp;Contexte</source>
        <translation>Conte&amp;xt</translation>
    </message>
    <message>
        <source>&amp;Editeurs</source>
        <translation>&amp;Editors</translation>
    </message>
    <message>
        <source>&amp;Outils</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>Fenê&amp;tre</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>&amp;Aide</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Ouvrir Macro</source>
        <translation>&amp;Open Macro</translation>
    </message>
    <message>
        <source>&amp;Trace I/O</source>
        <translation>&amp;I/O Trace</translation>
    </message>
    <message>
        <source>Contexte n°&amp;1</source>
        <translation>Context no. &amp;1</translation>
    </message>
    <message>
        <source>Contexte n°&amp;2</source>
        <translation>Context no. &amp;2</translation>
    </message>
    <message>
        <source>Contexte n°&amp;3</source>
        <translation>Context no. &amp;3</translation>
    </message>
    <message>
        <source>Contexte n°&amp;4</source>
        <translation>Context no. &amp;4</translation>
    </message>
    <message>
        <source>&amp;Préférence</source>
        <translation>&amp;Preferences</translation>
    </message>
    <message>
        <source>&amp;Quitter</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>Mise Sous &amp;Tension carte à froid</source>
        <translation>Cold card &amp;power-up</translation>
    </message>
    <message>
        <source>Mise sous Tension carte à chaud</source>
        <translation>Warm card power-up</translation>
    </message>
    <message>
        <source>Mise Sous Tension carte Simulée</source>
        <translation>Simulated card power-up</translation>
    </message>
    <message>
        <source>Mise &amp;Hors Tension</source>
        <translation>Power &amp;down</translation>
    </message>
    <message>
        <source>Ordres &amp;ISO7816-4</source>
        <translation>&amp;ISO 7816-4 commands</translation>
    </message>
    <message>
        <source>Ordres M4 et M9 (SCOT)</source>
        <translation>M4 and M9 orders (SCOT)</translation>
    </message>
    <message>
        <source>Lecture</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Ecriture</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Présentation clé 2A/B</source>
        <translation>Key presentation 2A/B</translation>
    </message>
    <message>
        <source>Présentation clé 1A</source>
        <translation>Key presentation 1A</translation>
    </message>
    <message>
        <source>Présentation clé 1B</source>
        <translation>Key presentation 1B</translation>
    </message>
    <message>
        <source>Validation en lecture</source>
        <translation>Read validation</translation>
    </message>
    <message>
        <source>Validation en écriture</source>
        <translation>Write validation</translation>
    </message>
    <message>
        <source>Calcul (Télépass...)</source>
        <translation>Computation (Télépass...)</translation>
    </message>
    <message>
        <source>Lecture de résultat</source>
        <translation>Read result</translation>
    </message>
    <message>
        <source>Ecriture des verrous</source>
        <translation>Write locks</translation>
    </message>
    <message>
        <source>Recherche argument (M9)</source>
        <translation>Argument search (M9)</translation>
    </message>
    <message>
        <source>Effacement (M9)</source>
        <translation>Erase (M9)</translation>
    </message>
    <message>
        <source>Nombre aléatoire (M9)</source>
        <translation>Random number (M9)</translation>
    </message>
    <message>
        <source>Changement code porteur (M9)</source>
        <translation>Holder code change (M9)</translation>
    </message>
    <message>
        <source>Présentation clé chiffrée (M9)</source>
        <translation>Enciphered key presentation (M9)</translation>
    </message>
    <message>
        <source>Affiche Conte&amp;Xte</source>
        <translation>Show conte&amp;xt</translation>
    </message>
    <message>
        <source>Choix &amp;Lecteur</source>
        <translation>Choose &amp;reader</translation>
    </message>
    <message>
        <source>Force &amp;Carte</source>
        <translation>Force &amp;card</translation>
    </message>
    <message>
        <source>&amp;Cartes</source>
        <translation>&amp;Cards</translation>
    </message>
    <message>
        <source>Créer carte M4/B4B0</source>
        <translation>Create M4/B4B0 card</translation>
    </message>
    <message>
        <source>Modifier carte M4/B4B0</source>
        <translation>Modify M4/B4B0 card</translation>
    </message>
    <message>
        <source>Créer carte M9</source>
        <translation>Create M9 card</translation>
    </message>
    <message>
        <source>Modifier Carte M9</source>
        <translation>Modify M9 card</translation>
    </message>
    <message>
        <source>&amp;Tableaux...</source>
        <translation>&amp;Tables...</translation>
    </message>
    <message>
        <source>EMV GPO</source>
        <translation>EMV GPO</translation>
    </message>
    <message>
        <source>Décode ATR</source>
        <translation>Decode ATR</translation>
    </message>
    <message>
        <source>&amp;Mapping...</source>
        <translation>&amp;Mapping...</translation>
    </message>
    <message>
        <source>Génération clés RSA</source>
        <translation>RSA key generation</translation>
    </message>
    <message>
        <source>Test de clés RSA</source>
        <translation>RSA key test</translation>
    </message>
    <message>
        <source>Efface Trace</source>
        <translation>Clear trace</translation>
    </message>
    <message>
        <source>&amp;Index Aide</source>
        <translation>Help &amp;index</translation>
    </message>
    <message>
        <source>&amp;A Propos...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>MST</source>
        <translation>MST</translation>
    </message>
    <message>
        <source>Mise sous tension</source>
        <translation>Power up</translation>
    </message>
    <message>
        <source>MHT</source>
        <translation>MHT</translation>
    </message>
    <message>
        <source>Mise hors tension</source>
        <translation>Power down</translation>
    </message>
    <message>
        <source>ATR</source>
        <translation>ATR</translation>
    </message>
    <message>
        <source>Décodage ATR</source>
        <translation>ATR decoding</translation>
    </message>
    <message>
        <source>Mapping</source>
        <translation>Mapping</translation>
    </message>
    <message>
        <source>Lecteur</source>
        <translation>Reader</translation>
    </message>
    <message>
        <source>Trace</source>
        <translation>Trace</translation>
    </message>
    <message>
        <source>Trace IO</source>
        <translation>I/O trace</translation>
    </message>
    <message>
        <source>Aide</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Commande</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>Pas à Pas</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Pile appel</source>
        <translation>Call depth</translation>
    </message>
    <message>
        <source>Contexte</source>
        <translation>Context</translation>
    </message>
    <message>
        <source>Force carte</source>
        <translation>Force card</translation>
    </message>
    <message>
        <source>Lecteur sélectionné</source>
        <translation>Selected reader</translation>
    </message>
    <message>
        <source>Port de communication</source>
        <translation>Communication port</translation>
    </message>
    <message>
        <source>Veillez Patienter</source>
        <translation>Please wait</translation>
    </message>
    <message>
        <source>Ouvrir un fichier de macros</source>
        <translation>Open a macro file</translation>
    </message>
    <message>
        <source>Macros (*.MAC)</source>
        <translation>Macros (*.MAC)</translation>
    </message>
    <message>
        <source>Tous les fichiers (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Ouvrir un fichier de carte simulée</source>
        <translation>Open a simulated card file</translation>
    </message>
    <message>
        <source>Simul (*.SIM)</source>
        <translation>Simul (*.SIM)</translation>
    </message>
    <message>
        <source>A propos de QUIBO</source>
        <translation>About QUIBO</translation>
    </message>
    <message>
        <source>Atelier pour cartes à puce : lecteurs, cartes simulées, macros et trace des échanges.</source>
        <translation>Chip card workbench: readers, simulated cards, macros and a trace of every exchange.</translation>
    </message>
</context>
</TS>
